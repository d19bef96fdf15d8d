/*
 * Checks the lab flow by running it against scripted steps and comparing the ordered list of step
 * calls and printed lines. `ScriptedLab` reads a real credentials file but fakes the sign-in, join
 * and share, and puts calls and lines into one list, so a wrong order shows up as well as a wrong
 * text. `run` drives the flow to its end on a private event loop before the test looks at the
 * list.
 */
#include "app/program/lab_flow.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <fstream>

#include "base/log/test_temp_dir.h"

namespace brelk::app {
namespace {

// The lab file read for real from a folder of the test; the program's steps answer as told and are
// recorded with the lines, in order.
class ScriptedLab final : public LabSteps {
 public:
  // Without a text no file is written, so `credentials` points the loader at a path that does not
  // exist and the load fails.
  explicit ScriptedLab(std::optional<std::string> file_text) {
    if (file_text) {
      std::ofstream(folder_.path() / "credentials.json") << *file_text;
    }
  }
  Result<Lab> credentials() override {
    // Answers for one variable name and reports others as unset, so the real environment cannot
    // influence the test.
    return load_lab_credentials([this](const char* name) -> std::optional<std::string> {
      return std::string_view(name) == "BRELK_LAB_CREDENTIALS"
                 ? std::optional((folder_.path() / "credentials.json").string())
                 : std::nullopt;
    });
  }
  rt::Task<Result<void>> log_in(std::string homeserver, std::string user, std::string password) override {
    // Recorded before the scripted error is looked at, so a refused login still leaves its
    // arguments in the list.
    done.push_back("log_in " + homeserver + " " + user + " " + password);
    if (login_error) {
      co_return fail(*login_error);
    }
    co_return Result<void>{};
  }
  rt::Task<std::string> device_id() override { co_return "DEV1"; }
  rt::Task<Result<void>> join_voice(std::string room_id) override {
    done.push_back("join " + room_id);
    if (join_error) {
      co_return fail(*join_error);
    }
    co_return Result<void>{};
  }
  rt::Task<Result<std::string>> share_screen(LabShare share) override {
    shares.push_back(share);
    // A failed join also fails the share, as there is then no call to share into; the request
    // itself has already been recorded.
    if (join_error) {
      co_return fail("not in voice");
    }
    co_return std::string("TR_lab");
  }
  void emit_ready() override { done.push_back("ready"); }
  void line(std::string_view text) override { done.emplace_back(text); }

  std::optional<std::string> login_error;
  std::optional<std::string> join_error;
  std::vector<std::string> done;
  std::vector<LabShare> shares;

 private:
  log::testing_support::TempDir folder_;
};

// The account's key and its `user_id` name different users on purpose: a flow that signed in with
// the `user_id` would record `@bob:hs` instead of `alice`.
constexpr const char* kLabFile =
    R"({"homeserver": "http://127.0.0.1:8008", "accounts": {"alice": {"password": "pa", "user_id": "@bob:hs"}}})";

void run(ScriptedLab& steps, LabArgs lab, bool share_audio = false) {
  boost::asio::io_context io;
  auto done =
      boost::asio::co_spawn(io, run_lab_flow(steps, std::move(lab), share_audio), boost::asio::use_future);
  // Returns once the flow has no work left; `get` then rethrows an exception that escaped the
  // coroutine, which would otherwise go unnoticed.
  io.run();
  done.get();
}

LabArgs args(std::optional<std::string> voice = std::nullopt, bool share = false) {
  return LabArgs{.lab_voice_test = std::nullopt,
                 .lab_login = "alice",
                 .lab_voice = std::move(voice),
                 .lab_share = share};
}

TEST(LabFlow, SignsInJoinsAndSharesReportingEachStepThenSaysReady) {
  ScriptedLab steps(kLabFile);
  run(steps, args("!room:hs", true), true);
  EXPECT_EQ(steps.done, (std::vector<std::string>{
                            "log_in http://127.0.0.1:8008 alice pa", "brelk: logged in as alice device DEV1",
                            "join !room:hs", "brelk: voice joined", "brelk: screen share started", "ready"}));
  // The list of lines does not show the share's options, so they are checked on the recorded
  // request. Sound is on here because `run` was given true; the other values are the defaults of
  // `LabShare`.
  ASSERT_EQ(steps.shares.size(), 1u);
  const LabShare& share = steps.shares[0];
  EXPECT_EQ(share.source_id, std::nullopt);
  EXPECT_FALSE(share.window);
  EXPECT_EQ(share.fps, 15u);
  EXPECT_EQ(share.title, "lab");
  EXPECT_EQ(share.max_height, std::nullopt);
  EXPECT_TRUE(share.text);
  EXPECT_TRUE(share.audio);
}

TEST(LabFlow, WithoutAVoiceRoomTheShareSwitchDoesNothing) {
  ScriptedLab steps(kLabFile);
  run(steps, args(std::nullopt, true));
  EXPECT_EQ(steps.done, (std::vector<std::string>{"log_in http://127.0.0.1:8008 alice pa",
                                                  "brelk: logged in as alice device DEV1", "ready"}));
  EXPECT_TRUE(steps.shares.empty());
}

TEST(LabFlow, AFailedJoinIsReportedAndTheShareFailsOutsideTheCall) {
  ScriptedLab steps(kLabFile);
  steps.join_error = "M_FORBIDDEN: not allowed";
  run(steps, args("!room:hs", true));
  EXPECT_EQ(steps.done, (std::vector<std::string>{"log_in http://127.0.0.1:8008 alice pa",
                                                  "brelk: logged in as alice device DEV1", "join !room:hs",
                                                  "brelk: voice join failed: M_FORBIDDEN: not allowed",
                                                  "brelk: screen share failed: not in voice", "ready"}));
  // `at` throws if no share was recorded, so this also proves that the share was requested after
  // the failed join. Sound is off because `run` defaults to false.
  EXPECT_FALSE(steps.shares.at(0).audio);
}

TEST(LabFlow, WithoutASignInThereIsNoReady) {
  struct Case {
    std::optional<std::string> file;
    std::string login;
    std::optional<std::string> login_error;
    std::string line_start;
  };
  // In order: no file; accounts given as a list instead of an object; a `user_id` used as the
  // login; a name differing in case; a refused login. The first four stop before `log_in`, the
  // last one after it.
  const Case cases[] = {
      {std::nullopt, "alice", std::nullopt, "lab: "},
      {R"({"homeserver": "h", "accounts": [{"password": "p"}]})", "alice", std::nullopt,
       "lab: credentials.json: "},
      {kLabFile, "@bob:hs", std::nullopt, "lab: no account @bob:hs"},
      {kLabFile, "Alice", std::nullopt, "lab: no account Alice"},
      {kLabFile, "alice", "login: M_FORBIDDEN", "brelk: login failed: login: M_FORBIDDEN"},
  };
  for (const auto& c : cases) {
    ScriptedLab steps(c.file);
    steps.login_error = c.login_error;
    // Voice and share are both requested, so a flow that went on after the failure would add
    // further entries.
    LabArgs lab{
        .lab_voice_test = std::nullopt, .lab_login = c.login, .lab_voice = "!room:hs", .lab_share = true};
    run(steps, lab);
    ASSERT_FALSE(steps.done.empty()) << c.login;
    // The last entry is compared because the refused login has `log_in` recorded ahead of its
    // error line.
    EXPECT_TRUE(steps.done.back().starts_with(c.line_start)) << steps.done.back();
    EXPECT_EQ(std::ranges::count(steps.done, std::string("ready")), 0) << c.login;
    EXPECT_TRUE(steps.shares.empty());
  }
}

}  // namespace
}  // namespace brelk::app
