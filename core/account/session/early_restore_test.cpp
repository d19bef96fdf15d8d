/*
 * Checks who runs the restore when the program's early one and the page's ask meet in either
 * order. Two counts serve as evidence: `own_restores_` for restores the ask ran itself, and the
 * "/whoami" requests in the server's log for restores that reached the homeserver.
 */
#include "core/account/session/early_restore.h"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <future>

#include "core/account/session/account_fixture.h"
#include "core/account/session/sign_in.h"

namespace brelk::account {
namespace {

using Answer = EarlyRestore::Answer;

class EarlyRestoreTest : public AccountFixture {
 protected:
  // Signs in on a separate state, so `brelk_` has no active session and the restores below have a
  // saved one to bring back.
  void SetUp() override {
    auto started =
        run(sign_in(context_, state::make_brelk(), {server_.base_url(), "alice", "alice-password", true}));
    ASSERT_TRUE(started) << started.error().chain_text();
  }
  // The page's ask: the restore it runs itself when it has to is counted.
  rt::Task<Answer> ask() {
    return early_.take([this] {
      ++own_restores_;
      return restore_session(context_, brelk_);
    });
  }
  std::size_t session_checks() const {
    const auto log = server_.request_log();
    return std::ranges::count_if(log, [](const std::string& line) { return line.ends_with("/whoami"); });
  }

  EarlyRestore early_;
  int own_restores_ = 0;
};

TEST_F(EarlyRestoreTest, TheFirstAskWaitsForTheBegunRestoreAndLaterAsksRestoreAnew) {
  // The log may already hold checks from SetUp, so only the difference counts.
  const std::size_t checks = session_checks();
  std::promise<void> running;
  auto [go, gate] = rt::oneshot<bool>();
  auto gated = [](std::promise<void>& started, rt::OneshotReceiver<bool> opened,
                  rt::Task<Answer> restore) -> rt::Task<Answer> {
    started.set_value();
    co_await opened.receive();
    co_return co_await std::move(restore);
  };
  auto begun = boost::asio::co_spawn(
      pool_, early_.begin(gated(running, std::move(gate), restore_session(context_, brelk_))),
      boost::asio::use_future);
  // `begin` stores its receiver before it awaits the restore, so once the restore is running the
  // ask is sure to find it. The gate then keeps the restore unfinished until the ask has been
  // spawned.
  running.get_future().wait();
  auto asked = boost::asio::co_spawn(pool_, ask(), boost::asio::use_future);
  go.send(true);

  auto answer = asked.get();
  ASSERT_TRUE(answer) << answer.error().chain_text();
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->user_id, "@alice:localhost");
  begun.get();
  EXPECT_EQ(own_restores_, 0);
  // One check for two parties: the ask shared the begun restore's answer.
  EXPECT_EQ(session_checks(), checks + 1);

  // A reloaded page asks again: the session is active, so there is nothing to restore.
  auto again = run(ask());
  ASSERT_TRUE(again) << again.error().chain_text();
  EXPECT_FALSE(*again);
  EXPECT_EQ(own_restores_, 1);
}

TEST_F(EarlyRestoreTest, APageThatAsksFirstRestoresForItselfAndTheRestoreBegunLaterDoesNotRun) {
  const std::size_t checks = session_checks();
  auto answer = run(ask());
  ASSERT_TRUE(answer) << answer.error().chain_text();
  ASSERT_TRUE(*answer);
  EXPECT_EQ(own_restores_, 1);

  bool ran = false;
  // A task's body runs only when awaited, so `ran` stays false if `begin` drops it.
  auto late = [](bool& did_run) -> rt::Task<Answer> {
    did_run = true;
    co_return std::nullopt;
  };
  run(early_.begin(late(ran)));
  EXPECT_FALSE(ran);
  EXPECT_EQ(session_checks(), checks + 1);
}

}  // namespace
}  // namespace brelk::account
