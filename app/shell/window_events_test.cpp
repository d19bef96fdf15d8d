/*
 * Checks the rules for exit requests, the lines written when windows close, the search for a deep
 * link in arguments and payloads, and the conversion of IPC requests and answers. The exit and
 * close tests hand `RecordingExit` a fixed state, fire one event through the handler, and compare
 * what was recorded. `FakeAppHandle` takes the shell's place: it keeps delayed work for the test
 * to run by hand and lists window calls in order. The tables spell out expected values in full, so
 * a change in wording or order fails here.
 */
#include "app/shell/window_events.h"

#include <gtest/gtest.h>

#include "app/shell/fake_app_handle.h"
#include "app/shell/ipc_bridge.h"
#include "app/shell/second_instance.h"

namespace brelk::app {
namespace {

constexpr std::string_view kCallLine = "brelk: window closed during a call — UI unloaded, voice continues";
constexpr std::string_view kTrayLine = "brelk: window closed — Brelk stays in the tray";

// The watches of each window, as a stream registry would count them; every stop is recorded.
class CountedStreams final : public WindowStreams {
 public:
  // The label is recorded before the lookup, so a window without watches still leaves a trace and
  // answers 0. Counts are not used up: a second stop of the same label would answer the same
  // number.
  std::size_t stop_window_streams(const std::string& label) override {
    stopped.push_back(label);
    auto found = streams_of.find(label);
    return found == streams_of.end() ? 0 : found->second;
  }
  std::map<std::string, std::size_t> streams_of;
  std::vector<std::string> stopped;
};

// The state as given, the tray rule without its notice, and every line and preview stop recorded.
class RecordingExit final : public ExitSteps {
 public:
  // The state stays the same for the life of the object; `std::nullopt` stands for a state whose
  // lock is busy.
  explicit RecordingExit(std::optional<StateView> state) : state_(state) {}
  std::optional<StateView> try_state() override { return state_; }
  // Applies the real `stays_in_tray` rule, so the close tests cover it too; an empty state counts
  // as staying, which the busy row of the close table relies on.
  bool tell_tray_once(shell::AppHandle&) override { return stays_in_tray(state_); }
  WindowStreams& window_streams() override { return streams; }
  void stop_window_camera_previews(const std::string& label) override { previews.push_back(label); }
  void write_error_line(std::string_view line) override { lines.emplace_back(line); }

  CountedStreams streams;
  std::vector<std::string> lines;
  std::vector<std::string> previews;

 private:
  std::optional<StateView> state_;
};

// An exit with a code goes through whatever the state, even in a call. Without a code it is held
// back by a call, by a busy state, or by tray, sign-in and close-to-tray together; dropping one of
// those three lets the program end.
TEST(ExitRules, Table) {
  struct Case {
    std::optional<int> code;
    std::optional<StateView> state;
    bool prevented;
  };
  const std::vector<Case> cases = {
      {std::nullopt, StateView{}, false},
      {std::nullopt, std::nullopt, true},  // busy: keep running
      {std::nullopt, StateView{.in_call = true}, true},
      {std::nullopt, StateView{.tray = true, .signed_in = true, .close_to_tray = true}, true},
      {std::nullopt, StateView{.tray = true, .signed_in = true, .close_to_tray = false}, false},
      {std::nullopt, StateView{.tray = false, .signed_in = true, .close_to_tray = true}, false},
      {std::nullopt, StateView{.tray = true, .signed_in = false, .close_to_tray = true}, false},
      {0, StateView{.in_call = true}, false},
      {0, std::nullopt, false},
      {1, StateView{.tray = true, .signed_in = true, .close_to_tray = true}, false},
  };
  for (const auto& c : cases) {
    // The bare rule and the event handler must agree on every row, so a handler that stops using
    // the rule is noticed.
    EXPECT_EQ(exit_prevented(c.code, c.state), c.prevented);
    RecordingExit steps(c.state);
    FakeAppHandle app;
    EXPECT_EQ(on_run_event(app, c.code, steps), c.prevented);
    // Only a busy state is looked at again.
    bool busy_prevented = c.prevented && !c.state;
    // Has to be an ASSERT: the lines below index `delayed[0]`, which would be out of bounds on an
    // empty list.
    ASSERT_EQ(app.delayed.size(), busy_prevented ? 1u : 0u);
    if (busy_prevented) {
      EXPECT_EQ(app.delayed[0].first, std::chrono::milliseconds(1000));
      // Runs the postponed work by hand instead of waiting a second; it must ask for exactly one
      // new exit, which brings the decision up again.
      app.delayed[0].second();
      EXPECT_EQ(app.exit_requests, 1);
    }
  }
}

// The call line comes before the tray line, and each has its own condition. With a tray and a call
// both appear, with a call alone just the first, and a busy state is treated as if both applied. A
// window such as `stream-s1` gets the call line but not the tray line, even though the state would
// keep the main window in the tray.
TEST(CloseLines, Table) {
  struct Case {
    std::string label;
    std::optional<StateView> state;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"main", StateView{}, {}},
      {"main", StateView{.signed_in = true, .close_to_tray = false}, {}},
      {"main", StateView{.tray = true, .signed_in = true, .close_to_tray = true}, {std::string(kTrayLine)}},
      {"main", StateView{.tray = true, .in_call = true}, {std::string(kCallLine), std::string(kTrayLine)}},
      {"main", StateView{.in_call = true}, {std::string(kCallLine)}},
      {"main", std::nullopt, {std::string(kCallLine), std::string(kTrayLine)}},
      {"stream-s1", StateView{.tray = true, .in_call = true}, {std::string(kCallLine)}},
  };
  for (const auto& c : cases) {
    FakeAppHandle app;
    RecordingExit steps(c.state);
    on_window_event(app, c.label, shell::WindowEvent::close_requested, steps);
    EXPECT_EQ(steps.lines, c.lines) << c.label;
  }
}

// Two windows are destroyed but one line is expected: `main` has no entry in `streams_of`, so its
// count is 0 and nothing is written for it.
TEST(CloseLines, DestroyedWindowReportsStoppedStreams) {
  FakeAppHandle app;
  RecordingExit steps(StateView{});
  steps.streams.streams_of = {{"stream-s1", 1}};
  on_window_event(app, "stream-s1", shell::WindowEvent::destroyed, steps);
  on_window_event(app, "main", shell::WindowEvent::destroyed, steps);
  EXPECT_EQ(steps.lines,
            std::vector<std::string>{"brelk: window stream-s1 closed — 1 stream view(s) stopped"});
  // Camera previews are stopped for both windows, so this step must not depend on the number of
  // streams found.
  EXPECT_EQ(steps.previews, (std::vector<std::string>{"stream-s1", "main"}));
  // Each window's own watches, by its exact label, and only on destruction.
  EXPECT_EQ(steps.streams.stopped, (std::vector<std::string>{"stream-s1", "main"}));
}

// A close request writes the call line at once, while the watches run on until the window is
// destroyed; then the count of 2 is reported.
TEST(CloseLines, AClosingRequestStopsNoStreams) {
  FakeAppHandle app;
  RecordingExit steps(StateView{.in_call = true});
  steps.streams.streams_of = {{"stream-0", 2}};
  on_window_event(app, "stream-0", shell::WindowEvent::close_requested, steps);
  EXPECT_TRUE(steps.streams.stopped.empty());
  on_window_event(app, "stream-0", shell::WindowEvent::destroyed, steps);
  EXPECT_EQ(steps.lines,
            (std::vector<std::string>{std::string(kCallLine),
                                      "brelk: window stream-0 closed — 2 stream view(s) stopped"}));
}

// The two scans differ on purpose-relevant points: `first_scheme_argument` looks through all
// arguments, the program path included, and compares case exactly. `deep_link_of_second_start`
// accepts the scheme in any case and answers it in lower case, but yields nothing when an option
// such as `--x` stands before the link.
TEST(SecondInstance, ArgumentScans) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(first_scheme_argument(Args{"brelk", "--x", "zorv-brelk://t/a", "zorv-brelk://t/b"}),
            "zorv-brelk://t/a");
  EXPECT_EQ(first_scheme_argument(Args{"brelk", "ZORV-BRELK://t/a"}), std::nullopt);
  EXPECT_EQ(first_scheme_argument(Args{"zorv-brelk:odd"}), "zorv-brelk:odd");  // the path takes part
  EXPECT_EQ(deep_link_of_second_start(Args{"brelk", "zorv-brelk://t/a"}), "zorv-brelk://t/a");
  EXPECT_EQ(deep_link_of_second_start(Args{"brelk", "ZORV-BRELK://t/a"}), "zorv-brelk://t/a");
  EXPECT_EQ(deep_link_of_second_start(Args{"brelk", "--x", "zorv-brelk://t/a"}), std::nullopt);
  EXPECT_EQ(deep_link_of_second_start(Args{"brelk"}), std::nullopt);
  // The payload must be a JSON array made up of strings. One element of another type rejects the
  // whole payload, even when the first element is a good link.
  EXPECT_EQ(first_url_of_payload(R"(["zorv-brelk://t/a","https://x"])"), "zorv-brelk://t/a");
  EXPECT_EQ(first_url_of_payload("[]"), std::nullopt);
  EXPECT_EQ(first_url_of_payload("not json"), std::nullopt);
  EXPECT_EQ(first_url_of_payload(R"(["zorv-brelk://t/a", 5])"), std::nullopt);
  EXPECT_EQ(first_url_of_payload(R"({"a":1})"), std::nullopt);
}

TEST(SecondInstance, RebuildsTheClosedMainWindowAndHandsTheLinkTwice) {
  FakeAppHandle app;
  StartupFlags flags;
  // Starting with the flag set makes the check meaningful: "restore main" can appear below only if
  // building the window again has cleared it.
  flags.main_state_restored = true;
  std::vector<std::string> links;
  JoinLinkHandler handler = [&](shell::AppHandle&, std::string link) { links.push_back(link); };
  // The same handler is registered as a listener and also passed directly, and the link is
  // expected twice, so a handler has to bear repeats.
  listen_for_deep_links(app, handler);
  on_second_instance(app, flags, {"brelk", "zorv-brelk://t/Code"}, handler);
  EXPECT_EQ(links, (std::vector<std::string>{"zorv-brelk://t/Code", "zorv-brelk://t/Code"}));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"create main", "restore main", "front main"}));

  FakeAppHandle broken;
  // When the window cannot be built, neither a restore nor a bring-to-front call may follow.
  broken.fail_create = true;
  on_second_instance(broken, flags, {"brelk", "--minimized"}, handler);
  EXPECT_TRUE(broken.calls.empty());
}

TEST(IpcBridge, PayloadsAndResponses) {
  shell::IpcRequest json{"brelk_x", "main", "application/json", {}, {'{', '"', 'a', '"', ':', '1', '}'}};
  auto parsed = payload_of(json);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<nlohmann::json>(*parsed), (nlohmann::json{{"a", 1}}));
  json.body = {'{'};
  EXPECT_FALSE(payload_of(json));
  // An empty body counts as a call without arguments and becomes `{}`, unlike the cut-off `{`
  // above, which is an error.
  json.body.clear();
  EXPECT_EQ(std::get<nlohmann::json>(*payload_of(json)), nlohmann::json::object());

  shell::IpcRequest raw{"brelk_y", "main", "application/octet-stream", {{"x-mime", "a%2Fb"}}, {1, 2}};
  auto body = payload_of(raw);
  ASSERT_TRUE(body);
  EXPECT_EQ(std::get<commands::RawRequest>(*body).body, (commands::Bytes{1, 2}));
  // The header value arrives as sent; `%2F` is not decoded at this stage.
  EXPECT_EQ(std::get<commands::RawRequest>(*body).header("x-mime"), "a%2Fb");

  EXPECT_EQ(response_of(commands::Answer::null()).body, "null");
  auto bytes = response_of(commands::Answer::bytes({0, 255}));
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  EXPECT_EQ(bytes.body, std::string("\0\xff", 2));
  auto error = response_of(std::unexpected(std::string("closed")));
  EXPECT_EQ(error.status, 400);
  EXPECT_EQ(error.body, "closed");
}

}  // namespace
}  // namespace brelk::app
