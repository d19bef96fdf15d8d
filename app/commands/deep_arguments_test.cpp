// A page's value that nests without bound must never reach a copy or a write of its tree: the body is
// refused while it is read, naming the argument, whatever command it was sent to.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <optional>
#include <set>

#include "app/commands/all_commands.h"
#include "app/commands/dispatcher.h"
#include "base/records/node.h"

namespace brelk::commands {
namespace {

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// 400 KB of brackets: far below the body limit, far beyond what a recursive copy survives.
const std::string& very_deep() {
  static const std::string text = nested(200'000);
  return text;
}

std::string member(std::string_view key, std::string_view value) {
  return nlohmann::json(std::string(key)).dump() + ":" + std::string(value);
}

class DeepArguments : public testing::Test {
 protected:
  DeepArguments() {
    // Every command reads its record, as the bound program's handlers do, then stops.
    visit_command_lists([this]<CommandRecord... R>(CommandList<R...>) { (bind<R>(), ...); });
  }

  template <CommandRecord R>
  void bind() {
    if constexpr (R::row.mode == Mode::sync) {
      (void)table_.bind<R>([](const CallContext&, const R&) -> Result<Answer> { return fail("read"); });
    } else {
      (void)table_.bind<R>(
          [](CallContext, R) -> boost::asio::awaitable<Result<Answer>> { co_return fail("read"); });
    }
  }

  // What the page is answered for this body: the bridge reads it, the dispatcher hands it on.
  Outcome call(std::string_view name, std::string_view body) {
    auto value = read_json_body(name, body);
    if (!value) {
      return std::unexpected(std::move(value.error()));
    }
    std::optional<Outcome> answered;
    EXPECT_TRUE(
        dispatcher_.dispatch(Invocation{std::string(name), std::move(*value),
                                        [&](Outcome outcome) { answered = std::move(outcome); }, "main"}));
    io_.run();
    io_.restart();
    if (!answered) {
      return std::unexpected(std::string("no answer"));
    }
    return std::move(*answered);
  }

  boost::asio::io_context io_;
  CommandTable table_;
  Dispatcher dispatcher_{table_, io_.get_executor(), CallContext{}};
};

TEST_F(DeepArguments, AValueNestedTooDeeplyIsRefusedNamingItsArgumentForEveryKeyOfEveryCommand) {
  std::set<std::string> can_nest;
  std::size_t keys = 0;
  for (const CommandSpec& spec : command_specs()) {
    for (const KeySpec& key : spec.keys) {
      ++keys;
      if (key.type == ArgType::any || key.type == ArgType::array || key.type == ArgType::object) {
        can_nest.insert(std::string(spec.name) + "." + std::string(key.name));
      }
      auto outcome = call(spec.name, "{" + member(key.name, very_deep()) + "}");
      ASSERT_FALSE(outcome) << spec.name << "." << key.name;
      EXPECT_EQ(outcome.error(), argument_error(spec.name, key.name, "nests deeper than 128 levels"));
    }
  }
  EXPECT_GT(keys, 300u);
  EXPECT_TRUE(can_nest.contains("brelk_send_poll.poll"));
  EXPECT_GT(can_nest.size(), 20u);
}

TEST_F(DeepArguments, TheDeepestValueAllowedReachesEveryCommandAndIsAnswered) {
  // The body is the first level, the argument's value the other 127.
  const std::string deepest = nested(records::kMaxDepth - 1);
  for (const CommandSpec& spec : command_specs()) {
    for (const KeySpec& key : spec.keys) {
      auto outcome = call(spec.name, "{" + member(key.name, deepest) + "}");
      ASSERT_FALSE(outcome) << spec.name << "." << key.name;
      EXPECT_NE(outcome.error(), "no answer") << spec.name << "." << key.name;
      EXPECT_EQ(outcome.error().find("nests deeper"), std::string::npos) << outcome.error();
    }
  }
}

TEST_F(DeepArguments, AnUndeclaredKeyOrTheWholeBodyNestedTooDeeplyIsRefusedToo) {
  struct Case {
    std::string body;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"{" + member("roomId", R"("!r:hs")") + "," + member("later", very_deep()) + "}",
            "invalid args `later` for command `brelk_send`: nests deeper than 128 levels"},
           {very_deep(), "invalid JSON body for command `brelk_send`: nests deeper than 128 levels"},
           {"{" + member("text", "[[[") + "}", "invalid JSON body for command `brelk_send`"},
       }) {
    auto outcome = call("brelk_send", c.body);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
  }
}

}  // namespace
}  // namespace brelk::commands
