#include "app/notify/bind_notify_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/state/test_session_host.h"

namespace brelk::app {
namespace {

using nlohmann::json;

// What reaches the rules is checked first: a bad room id or level never becomes a request.
TEST(NotifyCommands, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  state::testing::QuietNeighbours host;
  rt::VirtualClock clock;
  state::Brelk brelk = state::make_brelk();
  commands::CommandTable table;
  ASSERT_TRUE(bind_notify_commands(table, std::make_shared<notify::RoomRules>(brelk, host, host, clock)));

  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"brelk_notify_set", {{"roomId", "general"}}, "bad room id"},
      {"brelk_notify_set", {{"roomId", "!a:x"}, {"level", "loud"}}, "loud"},
      {"brelk_notify_set", {{"roomId", "!a:x"}, {"muteMin", "soon"}}, "muteMin"},
      {"brelk_notify_reset", {{"roomId", "../x"}}, "bad room id"},
      {"brelk_notify_set", {{"roomId", "!a:x"}}, "not signed in"},
  };
  boost::asio::io_context io;
  for (const auto& c : cases) {
    const auto* entry = table.find(c.command);
    ASSERT_TRUE(entry && entry->task);
    // A wrong type is refused by the dispatcher's reading of the arguments, the rest by the command.
    std::string error;
    if (auto args = commands::Args::decode(entry->spec, c.args); !args) {
      error = args.error();
    } else {
      auto answer = rt::testing::run_to_end(io, entry->task(commands::CallContext{}, *args));
      ASSERT_TRUE(answer) << c.args.dump();
      ASSERT_FALSE(*answer) << c.args.dump();
      error = answer->error().chain_text();
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << c.args.dump() << ": " << error;
  }
}

}  // namespace
}  // namespace brelk::app
