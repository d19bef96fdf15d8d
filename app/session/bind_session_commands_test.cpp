/*
 * Runs the connection retry command on a local event loop and checks its answer, its single page
 * update and the status it leaves.
 */
#include "app/session/bind_session_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/state/connection_status.h"

namespace brelk::app {
namespace {

// Counts finished updates only; a mere `request` is ignored.
class CountingPublisher final : public state::Publisher {
 public:
  void request() override {}
  rt::Task<void> publish() override {
    ++pushes;
    co_return;
  }
  int pushes = 0;
};

TEST(SessionCommands, ConnRetryAnswersNullAndShowsConnecting) {
  commands::CommandTable table;
  CountingPublisher publisher;
  state::Brelk brelk = state::make_brelk();
  ASSERT_TRUE(bind_session_commands(table, brelk, publisher));
  const auto* entry = table.find("brelk_conn_retry");
  ASSERT_TRUE(entry && entry->task);

  // Starts from "offline", so the later "connecting" can only come from the command.
  boost::asio::io_context io;
  auto status = boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        auto locked = co_await brelk->lock();
        locked->sync_status = state::plain_status("offline");
      },
      boost::asio::use_future);
  io.run();
  status.get();

  auto args = commands::Args::decode(entry->spec, nlohmann::json::object());
  ASSERT_TRUE(args) << args.error();
  // The first `run` stopped the context when its work ran out; without a restart the second would
  // return at once and the answer would never arrive.
  io.restart();
  auto answer =
      boost::asio::co_spawn(io, entry->task(commands::CallContext{}, *args), boost::asio::use_future);
  io.run();
  auto result = answer.get();
  ASSERT_TRUE(result) << result.error().message();
  // A handler without a value answers JSON null.
  EXPECT_TRUE(std::get<nlohmann::json>(result->value).is_null());
  EXPECT_EQ(publisher.pushes, 1);
  // Nothing runs on the loop any more, so the lock has to be free.
  auto locked = brelk->try_lock();
  ASSERT_TRUE(locked);
  EXPECT_EQ((*locked)->sync_status->state, "connecting");
}

}  // namespace
}  // namespace brelk::app
