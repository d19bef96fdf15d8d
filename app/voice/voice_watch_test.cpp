// The watchers of a joined call on the virtual clock, with a call that is only what they read.

#include "app/voice/voice_watch.h"

#include <gtest/gtest.h>

#include "base/runtime/notify.h"
#include "base/runtime/test_support.h"
#include "base/runtime/uncancelled.h"
#include "core/state/test_session_host.h"

namespace brelk::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using voice::VoiceEvent;

// Tests write the facts and answers the watchers will read straight into the public members, and
// the counters show how often the watchers called in. Nothing here locks, because the watchers run
// on the test's own thread.
class FakeCall final : public state::VoiceSessionHandle {
 public:
  rt::Task<void> leave() override {
    ++leaves;
    co_return;
  }
  snapshot::CallFacts call_facts() const override { return facts; }
  rt::Task<state::CallStats> collect_call_diagnostics() override {
    // Counted before the wait, so a collection that is still held already shows as 1.
    ++collections;
    if (held) {
      // The wait goes on even when the watcher is aborted, and that is what keeps stop() from
      // finishing until the test notifies.
      co_await rt::run_to_completion(held->wait());  // as a request already on its way
    }
    co_return state::CallStats{.rtt_ms = rtt_ms, .route = "udp"};
  }

  snapshot::CallFacts facts;
  std::optional<rt::Notify> held;
  std::uint32_t rtt_ms = 0;
  int leaves = 0;
  int collections = 0;
};

// One object plays the publisher, the shell and the audio view, so a test finds the events,
// notifications and counts of a whole run in one place. Nothing is cleared between steps: checks
// use totals, the last entry, or clear a list themselves.
class Outside final : public state::testing::QuietNeighbours, public snapshot::AudioView {
 public:
  void emit(std::string_view event, const json& payload) override {
    events.emplace_back(std::string(event), payload);
  }
  bool main_window_exists() override { return window; }
  // A window that does not exist is never shown, whatever the other flag says.
  bool main_window_shown() override { return window && shown; }
  void show_notification(const shell::Notification& notification) override {
    notifications.push_back(notification);
  }
  void refresh_tray(state::AppState&) override { ++trays; }
  rt::Task<void> publish() override {
    ++publishes;
    co_return;
  }
  snapshot::AudioFacts audio_facts() override { return audio; }

  // The notices sent, as code and arguments.
  std::vector<std::pair<std::string, json>> notices() const {
    std::vector<std::pair<std::string, json>> out;
    for (const auto& [name, payload] : events) {
      if (name == "brelk://notice") {
        // The payload is const here, so operator[] must find both keys: a notice has to carry
        // "code" and "args".
        out.emplace_back(payload["code"].get<std::string>(), payload["args"]);
      }
    }
    return out;
  }

  std::vector<std::pair<std::string, json>> events;
  std::vector<shell::Notification> notifications;
  snapshot::AudioFacts audio;
  bool window = true;
  bool shown = true;
  int trays = 0;
  int publishes = 0;
};

// Runs the watchers on a virtual clock and an io_context that moves only when a test calls start,
// send or advance. Between those calls nothing runs, so a test can change the call, the devices or
// the state without racing a watcher.
class VoiceWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The call has to be in the state before start(), since the watchers end as soon as the state
    // no longer holds it.
    edit([&](state::AppState& state) {
      state.voice = call_;
      state.voice_room = "!voice:x";
      // Not zero, so that the reset to 0 when the call is left can be seen.
      state.share_count = 2;
    });
  }

  void start(std::optional<std::string> fallback_from = std::nullopt,
             std::vector<records::Notice> join_notices = {}) {
    // Subscribes before the watchers start, so whatever a test sends afterwards reaches them.
    watch_.start(WatchedCall{.call = call_,
                             .events = events_.subscribe(),
                             .sfu = "wss://media-b:443/rtc",
                             .fallback_from = std::move(fallback_from),
                             .join_notices = std::move(join_notices)});
    // Runs the new watchers up to their first wait, so the notices of the join are already out
    // when start() returns.
    rt::testing::run_ready(io_);
  }

  template <class F>
  void edit(F f) {
    // The lock must be free here: a watcher that kept it while waiting would fail the test instead
    // of blocking it. The assertion leaves only this helper, so f is skipped but the test goes on.
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    f(**state);
  }
  bool in_call() {
    auto state = brelk_->try_lock();
    // A locked state also reads as "not in a call", so a true result shows that the lock was free
    // as well.
    return state && (*state)->voice != nullptr;
  }
  void send(VoiceEvent event) {
    events_.send(std::move(event));
    rt::testing::run_ready(io_);
  }
  // Only virtual time passes, so even the two hours of one test take no real waiting.
  void advance(rt::Clock::Duration span) { rt::testing::advance_and_run(clock_, io_, span); }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  state::Brelk brelk_ = state::make_brelk();
  Outside outside_;
  audio_engine::InlineBlocking blocking_;
  // Read again at each listing, so a test plugs and unplugs devices by assigning to it; empty
  // means that the listing failed.
  std::optional<voice::DeviceNames> devices_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> lines_;
  std::shared_ptr<FakeCall> call_ = std::make_shared<FakeCall>();
  rt::BroadcastSender<VoiceEvent> events_{16};
  // Declared last because it refers to the members above: they exist before it is built, and it is
  // destroyed before they are.
  VoiceWatch watch_{VoiceWatchDeps{
      .brelk = brelk_,
      .publisher = outside_,
      .shell = outside_,
      .audio = outside_,
      .device_names = [this] { return devices_; },
      .blocking = blocking_,
      .env = [this](const char* name) -> std::optional<std::string> {
        // A name that is not in the map reads as unset, so without an entry the watch counts real
        // minutes.
        auto found = env_.find(name);
        return found == env_.end() ? std::nullopt : std::optional(found->second);
      },
      .diagnostic_line = [this](std::string_view line) { lines_.emplace_back(line); },
      .clock = clock_,
      .executor = io_.get_executor(),
  }};
};

TEST_F(VoiceWatchTest, AloneForTheChosenMinutesLeavesTheCallWithANotice) {
  env_["BRELK_ALONE_TEST_SECS"] = "3";  // 10 minutes of 3 s
  edit([](state::AppState& state) { state.ui_prefs.alone_leave_min = 10; });
  start();

  // 10 minutes of 3 s make 30 s. The period starts at a poll and is checked at polls 400 ms apart,
  // so 29 s is surely too early and 31 s surely enough.
  advance(29s);
  EXPECT_TRUE(in_call());
  advance(2s);
  EXPECT_FALSE(in_call());
  EXPECT_EQ(call_->leaves, 1);
  // Compared with the whole list, so the leave must write this line once and nothing else may
  // write one.
  EXPECT_EQ(lines_, std::vector<std::string>{"brelk: left voice — alone"});
  ASSERT_FALSE(outside_.notices().empty());
  EXPECT_EQ(outside_.notices().back(), std::make_pair(std::string("left_alone"), json::object()));
  edit([](state::AppState& state) {
    EXPECT_FALSE(state.voice_room);
    EXPECT_FALSE(state.alone_since);
    EXPECT_EQ(state.share_count, 0u) << "the tray stops counting shares of a call that is over";
  });
}

TEST_F(VoiceWatchTest, SomeoneJoiningRestartsTheAlonePeriodAndZeroMinutesNeverLeaves) {
  edit([](state::AppState& state) { state.ui_prefs.alone_leave_min = 1; });
  start();
  // 50 s of the 60 s have passed when bob joins; the 1 s after it covers at least two polls,
  // enough to clear alone_since.
  advance(50s);
  call_->facts.remote_participants = {"bob"};
  advance(1s);
  edit([](state::AppState& state) { EXPECT_FALSE(state.alone_since); });
  call_->facts.remote_participants.clear();
  // 101 s since the start, but only about 50 s in the new period. The next 11 s bring that to 61
  // s, past the limit even if the period began one poll late.
  advance(50s);
  EXPECT_TRUE(in_call()) << "the count starts again with the new alone period";
  advance(11s);
  EXPECT_FALSE(in_call());

  // The watchers of the first part ended with their call, so the call is put back and new ones are
  // started.
  edit([&](state::AppState& state) {
    state.voice = call_;
    state.ui_prefs.alone_leave_min = 0;
  });
  start();
  advance(2h);
  EXPECT_TRUE(in_call());
  edit([](state::AppState& state) { EXPECT_TRUE(state.alone_since) << "the page still shows how long"; });
}

TEST_F(VoiceWatchTest, PushesOnlyWhatChangesAndCollectsStatisticsEveryTwoSeconds) {
  // With bob present the user is not alone, so no alone period plays a part in the counts below.
  call_->facts.remote_participants = {"bob"};
  call_->rtt_ms = 42;
  start();
  advance(400ms);
  EXPECT_EQ(call_->collections, 1);
  EXPECT_EQ(outside_.publishes, 1) << "the first facts are new";
  edit([](state::AppState& state) {
    EXPECT_EQ(state.voice_ping, 42u);
    EXPECT_EQ(state.call_stats.route, "udp");
  });
  advance(10s);
  // One collection at 0.4 s, then at 2.4, 4.4, 6.4, 8.4 and 10.4 s: six by now.
  EXPECT_EQ(call_->collections, 6);
  EXPECT_EQ(outside_.publishes, 1) << "nothing visible changed";

  call_->facts.stats.speakers = {"bob"};
  advance(400ms);
  EXPECT_EQ(outside_.publishes, 2);
  call_->rtt_ms = 45;  // the same 10 ms bucket
  // Long enough for two more collections, so the 45 has been read and still caused no push.
  advance(4s);
  EXPECT_EQ(outside_.publishes, 2);

  outside_.window = false;
  // A change that would be pushed if the window existed, so the unchanged count comes from the
  // missing window alone.
  call_->facts.stats.speakers.clear();
  advance(400ms);
  EXPECT_EQ(outside_.publishes, 2) << "no page, no push";
}

TEST_F(VoiceWatchTest, AnOwnSharesWatchersAndRateReachThePage) {
  call_->facts.remote_participants = {"bob"};
  snapshot::ShareFacts share;
  share.id = "share-1";
  call_->facts.shares = {share};
  start();
  advance(400ms);  // the rate's first sample
  EXPECT_EQ(outside_.publishes, 1);
  // This poll comes 400 ms after the rate's first sample, too soon for a second one; the push is
  // due to the watchers alone.
  call_->facts.viewers["share-1"] = 2;
  advance(400ms);
  EXPECT_EQ(outside_.publishes, 2) << "the panel's watchers follow the reports";
  // The first sample was taken at 0.4 s with 0 frames, the next counts at 1.6 s: 36 frames / 1.2 s
  // = 30.
  call_->facts.shares[0].frames = 36;  // 30 frames a second over the 1.2 s to the next accepted sample
  advance(800ms);
  EXPECT_EQ(outside_.publishes, 3) << "and its rate the frames";
  edit([](state::AppState& state) { EXPECT_EQ(state.rates.at("share-1").rate, 30U); });
}

TEST_F(VoiceWatchTest, WatchersEndWhenTheCallLeavesTheState) {
  start();
  edit([](state::AppState& state) { state.voice.reset(); });
  // More than one round of the slowest poll, 4 s, so each watcher has had the chance to see that
  // its call is gone.
  advance(5s);
  const int collections = call_->collections;
  advance(10s);
  EXPECT_EQ(call_->collections, collections);
  send({.kind = VoiceEvent::Kind::server_muted});
  edit(
      [](state::AppState& state) { EXPECT_FALSE(state.mic_muted) << "an old call's event changes nothing"; });
}

TEST_F(VoiceWatchTest, StoppingWaitsUntilAWatcherWaitingOnTheCallHasEnded) {
  rt::Notify answered;
  // The copy and the local share one signal: notifying the local wakes the wait inside the call.
  call_->held = answered;
  start();
  advance(400ms);
  ASSERT_EQ(call_->collections, 1);

  bool stopped = false;
  auto stopping = rt::spawn(
      io_.get_executor(),
      [](VoiceWatch& watch, bool& done) -> rt::Task<void> {
        co_await watch.stop();
        done = true;
      }(watch_, stopped),
      "stop");
  rt::testing::run_ready(io_);
  EXPECT_FALSE(stopped) << "a watcher still waits for the call's statistics";
  answered.notify();
  rt::testing::run_ready(io_);
  EXPECT_TRUE(stopped);

  const int publishes = outside_.publishes;
  advance(10s);
  // Still 1: the aborted watcher got its answer but did not start another round.
  EXPECT_EQ(call_->collections, 1);
  EXPECT_EQ(outside_.publishes, publishes);
}

TEST_F(VoiceWatchTest, DeviceProblemsOfTheJoinAreToldInOrderWithTheirDeviceNames) {
  using records::NoticeCode;
  // The colon in "USB: Mic" checks that a device name reaches the page whole, and the first notice
  // that a missing name is sent as an empty string.
  start(std::nullopt, {records::notice<NoticeCode::no_mic>({}),
                       records::notice<NoticeCode::mic_missing>({.name = "USB: Mic"}),
                       records::notice<NoticeCode::out_missing>({.name = "Headset"})});
  const auto notices = outside_.notices();
  // At least three, since only the order and content of the join's own notices matter here.
  ASSERT_GE(notices.size(), 3U);
  EXPECT_EQ(notices.at(0), std::make_pair(std::string("no_mic"), json{{"name", ""}}));
  EXPECT_EQ(notices.at(1), std::make_pair(std::string("mic_missing"), json{{"name", "USB: Mic"}}));
  EXPECT_EQ(notices.at(2), std::make_pair(std::string("out_missing"), json{{"name", "Headset"}}));
}

TEST_F(VoiceWatchTest, EventsOfTheCallChangeTheStateAndTellThePage) {
  edit([](state::AppState& state) { state.participant_user_ids["id-bob"] = "@bob:x"; });
  start("https://media-a:7880");
  // Both addresses are cut down to their hosts: scheme, port and path are gone from "from" and
  // "to".
  EXPECT_EQ(outside_.notices().at(0),
            std::make_pair(std::string("sfu_fallback"), json{{"from", "media-a"}, {"to", "media-b"}}));

  send({.kind = VoiceEvent::Kind::reconnecting});
  edit([](state::AppState& state) { EXPECT_TRUE(state.voice_conn.reconnecting); });
  send({.kind = VoiceEvent::Kind::reconnected});
  send({.kind = VoiceEvent::Kind::quality, .text = "poor"});
  send({.kind = VoiceEvent::Kind::server_muted});
  send({.kind = VoiceEvent::Kind::sound, .text = "airhorn", .from = "id-bob"});
  // This sender has no entry in participant_user_ids, so the page gets the raw identity instead of
  // a user id.
  send({.kind = VoiceEvent::Kind::sound, .text = "drum", .from = "id-unknown"});
  edit([](state::AppState& state) {
    EXPECT_FALSE(state.voice_conn.reconnecting);
    EXPECT_EQ(state.voice_conn.quality, "poor");
    EXPECT_TRUE(state.mic_muted);
  });
  const auto notices = outside_.notices();
  // Index 1 follows the fallback notice directly, so "reconnecting" sent none; likewise "quality"
  // sent none before server_muted.
  EXPECT_EQ(notices.at(1).first, "voice_back");
  EXPECT_EQ(notices.at(2).first, "server_muted");
  std::vector<json> sounds;
  for (const auto& [name, payload] : outside_.events) {
    if (name == "brelk://sound") {
      sounds.push_back(payload);
    }
  }
  EXPECT_EQ(sounds, (std::vector<json>{{{"id", "airhorn"}, {"from", "@bob:x"}},
                                       {{"id", "drum"}, {"from", "id-unknown"}}}));
  // Six events were sent and the clock never moved, so the 400 ms poll has no part in these
  // totals.
  EXPECT_EQ(outside_.publishes, 6);
  EXPECT_EQ(outside_.trays, 6);
}

TEST_F(VoiceWatchTest, AnEndedCallLeavesAndTellsTheDesktopWhenTheWindowIsAway) {
  struct Case {
    const char* reason;
    bool shown;
    const char* title;  // none: no desktop notification
  };
  // A hidden window alone is not enough: "network" stays quiet on the desktop, and "kicked" does
  // too while the window is shown. The page's voice_ended notice goes out in all four cases.
  const Case cases[] = {
      {"network", false, nullptr},
      {"kicked", false, "You were removed from the voice channel"},
      {"duplicate", false, "Your voice call dropped"},
      {"kicked", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // A new call for each case, so that leaves counts from 0.
    call_ = std::make_shared<FakeCall>();
    outside_.notifications.clear();
    outside_.shown = c.shown;
    edit([&](state::AppState& state) {
      state.voice = call_;
      state.voice_room = "!voice:x";
    });
    start();
    send({.kind = VoiceEvent::Kind::ended, .text = c.reason});
    EXPECT_FALSE(in_call());
    EXPECT_EQ(call_->leaves, 1);
    EXPECT_EQ(outside_.notices().back(),
              std::make_pair(std::string("voice_ended"), json{{"reason", c.reason}}));
    if (c.title) {
      ASSERT_EQ(outside_.notifications.size(), 1u);
      EXPECT_EQ(outside_.notifications[0].title, c.title);
    } else {
      EXPECT_TRUE(outside_.notifications.empty());
    }
    edit([](state::AppState& state) { EXPECT_FALSE(state.voice_room); });
  }
  // The same reason in Russian: the notification's text follows the state's language, not the
  // event.
  edit([](state::AppState& state) { state.prefs.lang = "ru"; });
  outside_.shown = false;
  outside_.notifications.clear();
  edit([&](state::AppState& state) { state.voice = call_ = std::make_shared<FakeCall>(); });
  start();
  send({.kind = VoiceEvent::Kind::ended, .text = "kicked"});
  ASSERT_EQ(outside_.notifications.size(), 1u);
  EXPECT_EQ(outside_.notifications[0].body, "Модератор убрал вас из разговора.");
}

TEST_F(VoiceWatchTest, UnpluggedDevicesAreNamedWithWhereTheSoundGoesNow) {
  devices_ = voice::DeviceNames{.inputs = {"USB mic", "Built-in mic"},
                                .outputs = {"Headset"},
                                .default_input = "USB mic",
                                .default_output = "Headset"};
  start();
  // If the failed listing at 4 s replaced the remembered one, the devices missing at 8 s would
  // have nothing to be compared with and no notice would come.
  devices_.reset();  // a listing that fails keeps the last one
  advance(4s);
  // No outputs are left, hence the empty "now" for the headset; the microphone's names the new
  // default input.
  devices_ = voice::DeviceNames{.inputs = {"Built-in mic"}, .default_input = "Built-in mic"};
  advance(3s);
  EXPECT_TRUE(outside_.notices().empty()) << "compared every 4 s";
  advance(1s);
  EXPECT_EQ(outside_.notices(), (std::vector<std::pair<std::string, json>>{
                                    {"out_gone", {{"name", "Headset"}, {"now", ""}}},
                                    {"mic_gone", {{"name", "USB mic"}, {"now", "Built-in mic"}}},
                                }));
  // Two more comparisons, at 12 and 16 s, against the list that already lacks both devices.
  advance(8s);
  EXPECT_EQ(outside_.notices().size(), 2u) << "a device is gone once";
}

}  // namespace
}  // namespace brelk::app
