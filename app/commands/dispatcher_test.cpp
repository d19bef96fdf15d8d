/*
 * Exercises the dispatcher over a fresh table and an io_context that the test runs itself, so
 * tasks advance only when a test drives the loop. A test binds the handlers it needs, sends
 * invocations through dispatch and reads what the shared recorder collected from the replies.
 * Commands left unbound are used as they stand to show the order of the checks. Separate tests pin
 * the vocabulary and the rules for binding.
 */
#include "app/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <set>

#include "app/commands/args/message_args.h"
#include "app/commands/args/shell_args.h"
#include "base/env/env.h"

namespace brelk::commands {
namespace {

using nlohmann::json;

// Collects the outcomes instead of keeping the last one, so a second reply to the same call shows
// up as a count of two. The reply captures `this`, so the recorder must outlive the calls that use
// it.
struct Recorder {
  std::vector<Outcome> outcomes;
  Reply reply() {
    return [this](Outcome outcome) { outcomes.push_back(std::move(outcome)); };
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  Invocation call(std::string name, Payload payload = json::object()) {
    return Invocation{std::move(name), std::move(payload), recorder.reply(), "main"};
  }
  // Sends one call and drives it to its end. A synchronous command has replied before io.run(),
  // which then finds no work; a task replies during it. This suits only handlers that finish,
  // since run() returns when no work is left.
  Outcome dispatch_one(std::string name, Payload payload = json::object()) {
    EXPECT_TRUE(dispatcher.dispatch(call(std::move(name), std::move(payload))));
    io.run();
    // run() leaves the context stopped once it is out of work; without the restart the next call's
    // run() would return at once and its task would never start.
    io.restart();
    EXPECT_EQ(recorder.outcomes.size(), 1u);
    Outcome outcome = recorder.outcomes.empty() ? Outcome(std::unexpected(std::string("no answer")))
                                                : std::move(recorder.outcomes.back());
    // Emptied so that the next call in the same test again expects exactly one outcome.
    recorder.outcomes.clear();
    return outcome;
  }

  boost::asio::io_context io;
  // The dispatcher keeps a reference to the table and takes its executor from io, so both are
  // declared before it.
  CommandTable table;
  Recorder recorder;
  Dispatcher dispatcher{table, io.get_executor(), CallContext{}};
};

TEST(CommandSpecs, ClosedVocabularyOf198With13Synchronous) {
  auto specs = command_specs();
  EXPECT_EQ(specs.size(), 198u);
  std::set<std::string_view> names;
  std::size_t sync = 0;
  for (const auto& spec : specs) {
    EXPECT_TRUE(spec.name.starts_with("brelk_")) << spec.name;
    names.insert(spec.name);
    sync += spec.mode == Mode::sync ? 1 : 0;
  }
  // The set drops duplicates: two rows sharing a name would leave 197 here while the row count
  // stayed at 198.
  EXPECT_EQ(names.size(), 198u);
  EXPECT_EQ(sync, 13u);  // brelk_voice_test_save writes its files on a blocking worker
  std::set<std::string_view> bytes;
  std::set<std::string_view> raw;
  for (const auto& spec : specs) {
    if (spec.answer == AnswerKind::bytes) {
      bytes.insert(spec.name);
    }
    // Picks up raw_or_empty as well as raw, which is why brelk_space_avatar is in the expected set
    // although it accepts a JSON payload.
    if (spec.body != Body::json) {
      raw.insert(spec.name);
    }
  }
  EXPECT_EQ(bytes, (std::set<std::string_view>{"brelk_frame", "brelk_file_bytes", "brelk_sound_bytes",
                                               "brelk_gif_fetch"}));
  EXPECT_EQ(raw, (std::set<std::string_view>{"brelk_send_file", "brelk_emoji_add", "brelk_sticker_add",
                                             "brelk_sound_add", "brelk_media_upload", "brelk_space_avatar",
                                             "brelk_play_pcm"}));
}

TEST_F(DispatcherTest, UnknownOrCaseChangedNameIsNotHandled) {
  // The lookup neither folds case nor trims, so a capital letter or a trailing space is enough to
  // miss.
  for (std::string name : {"brelk_nope", "Brelk_send", "BRELK_SEND", "brelk_send ", ""}) {
    EXPECT_FALSE(dispatcher.dispatch(call(name))) << name;
  }
  // Running the loop shows that a refused name left no task behind that would answer later.
  io.run();
  EXPECT_TRUE(recorder.outcomes.empty());
  EXPECT_EQ(command_not_found("brelk_nope"), "Command brelk_nope not found");
}

TEST_F(DispatcherTest, DefaultServerFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    json expected;
  };
  // An unset variable and bytes that are not UTF-8 both give null, while an empty value stays an
  // empty string and surrounding spaces are kept. The byte 0xff cannot occur in UTF-8.
  for (const auto& c : std::vector<Case>{{std::nullopt, json()},
                                         {"", json("")},
                                         {" https://m.example ", json(" https://m.example ")},
                                         {"\xff\xfe", json()}}) {
    // Created anew for each case because the lambda refers to the loop's current value.
    env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
      return name == "BRELK_HOMESERVER" ? c.value : std::nullopt;
    });
    auto outcome = dispatch_one("brelk_default_server");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(std::get<json>(outcome->value), c.expected);
  }
}

TEST_F(DispatcherTest, DefaultServerRefusesWhatIsNoMapLikeEveryCommand) {
  env::ScopedSource source([](std::string_view name) -> std::optional<std::string> {
    return name == "BRELK_HOMESERVER" ? std::optional<std::string>("https://m.example") : std::nullopt;
  });
  struct Case {
    json payload;
    std::optional<std::string> error;
  };
  // A null payload passes like an empty object and an undeclared key is ignored. An array, a
  // number or a string is refused even though the command takes no arguments, because decoding
  // runs before the built-in answer.
  for (const auto& c : std::vector<Case>{
           {json::object(), std::nullopt},
           {json(), std::nullopt},
           {{{"extra", 1}}, std::nullopt},
           {json::array(), "invalid args for command `brelk_default_server`: expected a map, found sequence"},
           {json(5), "invalid args for command `brelk_default_server`: expected a map, found integer `5`"},
           {json("x"), "invalid args for command `brelk_default_server`: expected a map, found string \"x\""},
       }) {
    auto outcome = dispatch_one("brelk_default_server", c.payload);
    if (c.error) {
      ASSERT_FALSE(outcome) << c.payload;
      EXPECT_EQ(outcome.error(), *c.error);
    } else {
      ASSERT_TRUE(outcome) << c.payload;
      EXPECT_EQ(std::get<json>(outcome->value), json("https://m.example"));
    }
  }
}

// Binds through bind_task, so the handler sees the decoded Args directly and no record is read.
// That leaves the checks made by Args::decode as the only thing that can refuse a payload here.
TEST_F(DispatcherTest, ArgumentDecodingTable) {
  int runs = 0;
  ASSERT_TRUE(
      table.bind_task("brelk_send", [&](CallContext, Args args) -> boost::asio::awaitable<Result<Answer>> {
        ++runs;
        co_return Answer::json(json{{"room", args.find("roomId")->get<std::string>()}});
      }));
  struct Case {
    json payload;
    std::optional<std::string> error;
  };
  // The first three payloads pass: optional keys may be absent or null, and undeclared keys such
  // as `app` do no harm. The last three fail: a required key that is null is reported just like
  // one that is absent.
  const std::vector<Case> cases = {
      {{{"roomId", "!a:x"}, {"text", "hi"}}, std::nullopt},
      {{{"roomId", "!a:x"}, {"text", "hi"}, {"replyTo", nullptr}, {"mentions", nullptr}, {"thread", nullptr}},
       std::nullopt},
      {{{"roomId", "!a:x"}, {"text", "hi"}, {"app", 1}, {"t", 2}}, std::nullopt},
      {{{"text", "hi"}}, "invalid args `roomId` for command `brelk_send`: missing required key roomId"},
      {{{"roomId", nullptr}, {"text", "hi"}},
       "invalid args `roomId` for command `brelk_send`: missing required key roomId"},
      {json::array(), "invalid args for command `brelk_send`: expected a map, found sequence"},
  };
  int expected_runs = 0;
  for (const auto& c : cases) {
    auto outcome = dispatch_one("brelk_send", c.payload);
    if (c.error) {
      ASSERT_FALSE(outcome) << c.payload;
      EXPECT_EQ(outcome.error(), *c.error);
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(std::get<json>(outcome->value), (json{{"room", "!a:x"}}));
      ++expected_runs;
    }
    // Compared after each case, so a refused payload that still reached the handler would show at
    // once. The count ends at three.
    EXPECT_EQ(runs, expected_runs) << c.payload;
  }
}

TEST_F(DispatcherTest, TypedKeysRejectWrongTypesBeforeTheCommandRuns) {
  bool ran = false;
  ASSERT_TRUE(table.bind_sync("brelk_autostart", [&](const CallContext&, const Args&) -> Result<Answer> {
    ran = true;
    return Answer::json(true);
  }));
  auto outcome = dispatch_one("brelk_autostart", json{{"enable", "yes"}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "invalid args `enable` for command `brelk_autostart`: invalid type: string \"yes\", expected a "
            "boolean");
  EXPECT_FALSE(ran);
  // Null for the optional key counts as absent, so the same handler that a string could not reach
  // now runs.
  EXPECT_TRUE(dispatch_one("brelk_autostart", json{{"enable", nullptr}}));
  EXPECT_TRUE(ran);
}

// Covers both branches of CommandTable::bind: brelk_send is a task whose string result goes
// through to_answer, brelk_open is synchronous and returns an Answer itself.
TEST_F(DispatcherTest, TypedHandlersRunOnlyWithTheirWholeRecord) {
  std::vector<SendArgs> sent;
  ASSERT_TRUE(
      table.bind<SendArgs>([&](CallContext, SendArgs args) -> boost::asio::awaitable<Result<std::string>> {
        sent.push_back(std::move(args));
        co_return std::string("brelk1");
      }));
  std::vector<OpenArgs> opened;
  ASSERT_TRUE(table.bind<OpenArgs>([&](const CallContext&, OpenArgs args) -> Result<Answer> {
    opened.push_back(std::move(args));
    return Answer::null();
  }));

  // The value is an array, as the key asks, but its second element is a number. One bad element
  // refuses the call as a whole, and the error names the key rather than the position.
  auto element = dispatch_one("brelk_send", json{{"roomId", "!a"}, {"text", "hi"}, {"mentions", {"@b", 1}}});
  ASSERT_FALSE(element);
  EXPECT_EQ(element.error(),
            "invalid args `mentions` for command `brelk_send`: invalid type: integer `1`, expected a string");
  auto url = dispatch_one("brelk_open", json{{"url", false}});
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(),
            "invalid args `url` for command `brelk_open`: invalid type: boolean `false`, expected a string");
  // Neither handler may have run so far; the counts of one further down rely on this.
  EXPECT_TRUE(sent.empty() && opened.empty());

  // A null `replyTo` reaches the record as an empty optional, and so does `url` in the next call,
  // where the key is absent.
  ASSERT_TRUE(dispatch_one(
      "brelk_send", json{{"roomId", "!a"}, {"text", "hi"}, {"mentions", {"@b"}}, {"replyTo", nullptr}}));
  ASSERT_TRUE(dispatch_one("brelk_open", json{{"reveal", "/tmp/x"}}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].room_id, "!a");
  EXPECT_EQ(sent[0].mentions, std::vector<std::string>{"@b"});
  EXPECT_EQ(sent[0].reply_to, std::nullopt);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].url, std::nullopt);
  EXPECT_EQ(opened[0].reveal, "/tmp/x");
}

// With no handler bound, an empty object is still refused for its missing `roomId`; only a valid
// payload gets as far as the "not available yet" answer. The task and the synchronous path give
// the same text.
TEST_F(DispatcherTest, UnboundCommandsCheckArgumentsThenAnswerNotAvailable) {
  auto missing = dispatch_one("brelk_voice_join", json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `roomId` for command `brelk_voice_join`: missing required key roomId");
  auto unbound = dispatch_one("brelk_voice_join", json{{"roomId", "!r:x"}});
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.error(), "brelk_voice_join: not available yet");
  auto sync = dispatch_one("brelk_usage");
  ASSERT_FALSE(sync);
  EXPECT_EQ(sync.error(), "brelk_usage: not available yet");
}

TEST_F(DispatcherTest, RawBodyCommands) {
  std::vector<RawRequest> seen;
  ASSERT_TRUE(table.bind_task("brelk_send_file",
                              [&](CallContext, Args args) -> boost::asio::awaitable<Result<Answer>> {
                                seen.push_back(args.raw());
                                co_return Answer::null();
                              }));
  ASSERT_TRUE(table.bind_task("brelk_space_avatar",
                              [&](CallContext, Args args) -> boost::asio::awaitable<Result<Answer>> {
                                seen.push_back(args.raw());
                                co_return Answer::null();
                              }));
  // A JSON payload for a raw command is refused during decoding, so the bound handler is not
  // entered.
  auto json_to_upload = dispatch_one("brelk_send_file", json{{"roomId", "!a:x"}});
  ASSERT_FALSE(json_to_upload);
  EXPECT_EQ(json_to_upload.error(), "expected raw body");
  EXPECT_TRUE(seen.empty());
  // Nothing is bound to this command, yet the body error comes back instead of "not available
  // yet", again because decoding is first.
  auto play = dispatch_one("brelk_play_pcm", json::object());
  ASSERT_FALSE(play);
  EXPECT_EQ(play.error(), "expected raw body");

  RawRequest upload{{1, 2, 3}, {{"x-room", "!a:x"}}};
  ASSERT_TRUE(dispatch_one("brelk_send_file", upload));
  // This command takes raw_or_empty, so the JSON object is accepted, its content is dropped and
  // the handler sees an empty body.
  ASSERT_TRUE(dispatch_one("brelk_space_avatar", json{{"ignored", true}}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, (Bytes{1, 2, 3}));
  // The header was stored as `x-room`, so this lookup also shows that the case of the name doesn't
  // matter.
  EXPECT_EQ(seen[0].header("X-Room"), "!a:x");
  EXPECT_TRUE(seen[1].body.empty());
}

TEST_F(DispatcherTest, CommandsKnowTheWindowThatCalledThem) {
  std::vector<std::string> windows;
  ASSERT_TRUE(
      table.bind_task("brelk_pins", [&](CallContext context, Args) -> boost::asio::awaitable<Result<Answer>> {
        windows.push_back(context.window);
        co_return Answer::null();
      }));
  ASSERT_TRUE(dispatch_one("brelk_pins", json{{"roomId", "!a:x"}}));
  // Dispatched by hand because the fixture's helper labels its calls "main". The two labels must
  // arrive in call order, each with its own task.
  EXPECT_TRUE(
      dispatcher.dispatch(Invocation{"brelk_pins", json{{"roomId", "!a:x"}}, recorder.reply(), "stream-0"}));
  io.run();
  EXPECT_EQ(windows, (std::vector<std::string>{"main", "stream-0"}));
}

TEST_F(DispatcherTest, ByteAnswersAndErrorsPassThrough) {
  ASSERT_TRUE(
      table.bind_task("brelk_file_bytes", [](CallContext, Args) -> boost::asio::awaitable<Result<Answer>> {
        co_return Answer::bytes({9, 8});
      }));
  ASSERT_TRUE(table.bind_task("brelk_pins", [](CallContext, Args) -> boost::asio::awaitable<Result<Answer>> {
    // The context is put in front of the message, separated by a colon, and this joined text is
    // what the page receives.
    co_return fail(Error("not found").context("pins"));
  }));
  auto bytes = dispatch_one("brelk_file_bytes", json{{"roomId", "!a"}, {"eventId", "$e"}});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->value), (Bytes{9, 8}));
  auto error = dispatch_one("brelk_pins", json{{"roomId", "!a"}});
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error(), "pins: not found");
}

TEST_F(DispatcherTest, SynchronousCommandsAnswerBeforeDispatchReturns) {
  ASSERT_TRUE(table.bind_sync("brelk_log_path", [](const CallContext&, const Args&) -> Result<Answer> {
    return Answer::json("/tmp/brelk.log");
  }));
  EXPECT_TRUE(dispatcher.dispatch(call("brelk_log_path")));
  // A plain dispatch is used instead of dispatch_one, which would run the loop and hide a reply
  // that came too late.
  ASSERT_EQ(recorder.outcomes.size(), 1u);  // without running the runtime
  EXPECT_EQ(std::get<json>(recorder.outcomes[0]->value), "/tmp/brelk.log");
}

// The first command waits on an hour-long timer and the second answers at once. Had dispatch run
// tasks one after the other, the second reply would not arrive until the timer fired.
TEST_F(DispatcherTest, SlowTaskDoesNotHoldBackALaterOne) {
  std::vector<std::string> order;
  ASSERT_TRUE(
      table.bind_task("brelk_history", [&](CallContext, Args) -> boost::asio::awaitable<Result<Answer>> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
        boost::system::error_code ignored;
        // redirect_error hands a failed wait over as an error code, so the coroutine would carry
        // on instead of throwing.
        co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
        order.push_back("history");
        co_return Answer::null();
      }));
  ASSERT_TRUE(
      table.bind_task("brelk_typing", [&](CallContext, Args) -> boost::asio::awaitable<Result<Answer>> {
        order.push_back("typing");
        co_return Answer::null();
      }));
  dispatcher.dispatch(call("brelk_history", json{{"roomId", "!a"}}));
  dispatcher.dispatch(call("brelk_typing", json{{"roomId", "!a"}, {"on", true}}));
  // Runs one handler at a time and stops at the first reply. A full io.run() would block until the
  // timer expired.
  while (recorder.outcomes.empty()) {
    io.run_one();
  }
  EXPECT_EQ(order, std::vector<std::string>{"typing"});
  EXPECT_EQ(recorder.outcomes.size(), 1u);
}

TEST(CommandTableBinding, RefusesUnknownWrongModeAndTwice) {
  CommandTable table;
  auto sync = [](const CallContext&, const Args&) -> Result<Answer> { return Answer::null(); };
  EXPECT_FALSE(table.bind_sync("brelk_unknown", sync));
  EXPECT_FALSE(table.bind_sync("brelk_send", sync));  // a task command
  // Refused although nothing was bound before, because the dispatcher answers this command itself.
  EXPECT_FALSE(table.bind_sync("brelk_default_server", sync));
  EXPECT_TRUE(table.bind_sync("brelk_usage", sync));
  EXPECT_FALSE(table.bind_sync("brelk_usage", sync));
  // 198 commands less brelk_usage, bound above, and brelk_default_server, which is not counted as
  // unbound. The refused attempts must not have changed the number.
  EXPECT_EQ(table.unbound_names().size(), 196u);
}

TEST_F(DispatcherTest, ThrowingCommandStillAnswersOnce) {
  ASSERT_TRUE(
      table.bind_task("brelk_emails", [](CallContext, Args) -> boost::asio::awaitable<Result<Answer>> {
        throw std::runtime_error("boom");
        // Never reached, but it makes the lambda a coroutine, so the exception surfaces when
        // run_task awaits it rather than when the handler is called.
        co_return Answer::null();
      }));
  auto outcome = dispatch_one("brelk_emails");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "brelk_emails failed: boom");
}

}  // namespace
}  // namespace brelk::commands
