// The voice commands through the command table, each member a program state of its own, against the
// homeserver double and the media-server double on loopback.

#include "app/voice/voice_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/commands/args.h"
#include "app/voice/hotkeys_command.h"
#include "app/voice/voice_elsewhere.h"
#include "core/state/test_session_host.h"
#include "core/voice/call_member.h"
#include "core/voice/test_call_audio.h"
#include "core/voice/test_call_device.h"
#include "core/voice/voice_meta.h"
#include "platform/audio/pulse/test_support.h"
#include "testing/mediaserver/patience.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using nlohmann::json;
using namespace std::chrono_literals;
using voice::testing::CallDevice;
using voice::testing::FakeCallAudio;
using voice::testing::kEncryptedRoom;

const std::string kSecret = "call-secret";

// What one program shows outward: events, tray redraws, publishes, tones and standard-error lines.
class ProgramOutside final : public state::testing::QuietNeighbours, public snapshot::AudioView {
 public:
  // The voice watcher needs an audio view; these tests give it default facts.
  snapshot::AudioFacts audio_facts() override { return {}; }
  void emit(std::string_view event, const json& payload) override {
    // Events can come from the pool's threads while the test thread reads, so the list is guarded.
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), payload);
  }
  void refresh_tray(state::AppState&) override { ++trays; }
  rt::Task<void> publish() override {
    ++publishes;
    co_return;
  }
  // Returns copies taken under the lock, so the test can walk them while further events arrive.
  std::vector<json> phases() {
    std::lock_guard lock(mutex);
    std::vector<json> out;
    for (const auto& [name, payload] : events) {
      if (name == "brelk://voice-phase") {
        out.push_back(payload);
      }
    }
    return out;
  }

  // Guards events, lines and tones; the two counters are atomic and do without it.
  std::mutex mutex;
  std::vector<std::pair<std::string, json>> events;
  std::vector<std::string> lines;
  std::vector<int> tones;
  std::atomic<int> trays{0};
  std::atomic<int> publishes{0};
};

// One signed-in program: its state, its commands, its engine double and its environment.
struct Member {
  // The members below are initialized before this body runs, so the references put into VoiceDeps
  // already point at finished objects.
  Member(CallDevice& call_device, std::map<std::string, std::string> environment)
      : device(call_device), env(std::move(environment)) {
    deps = std::make_unique<VoiceDeps>(VoiceDeps{
        .brelk = brelk,
        .publisher = outside,
        .shell = outside,
        .services =
            [this](std::shared_ptr<matrix::Client> client) {
              // The key sender takes its copy of the client before the next statement moves the
              // client away.
              auto keys = std::make_shared<voice::RoomMediaKeySender>(client);
              return voice::CallServices{.clients = {std::move(client), device.http()},
                                         .keys = std::move(keys),
                                         .audio = audio,
                                         .platform_audio = nullptr,
                                         .executor = device.pool().get_executor(),
                                         .clock = rt::real_clock(),
                                         .start_key_hook = key_hook};
            },
        .env = [this](const char* name) -> std::optional<std::string> {
          // Looks in the member's own map instead of the process environment, so members in one
          // test can have different audio choices.
          auto found = env.find(name);
          return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
        },
        .tone =
            [this](std::uint8_t tone) {
              std::lock_guard lock(outside.mutex);
              outside.tones.push_back(tone);
            },
        .diagnostic_line =
            [this](std::string_view line) {
              std::lock_guard lock(outside.mutex);
              outside.lines.emplace_back(line);
            },
        .clock = rt::real_clock(),
        .watch = watch,
    });
    deps->room_options.loopback_only = true;
    deps->room_options.jitter_latency_ms = 20;
    // An expectation and not an assertion, because the fatal gtest macros return from the function
    // and cannot be used in a constructor.
    EXPECT_TRUE(bind_voice_commands(table, *deps, exit));
    device.run(with_state([&](state::AppState& state) {
      state.client = device.client();
      return 0;
    }));
  }

  // Runs f under the state lock and gives back its result. The callable is taken by value, so it
  // lives in the coroutine's frame while the lock is awaited.
  template <class F>
  rt::Task<std::invoke_result_t<F, state::AppState&>> with_state(F f) {
    auto state = co_await brelk->lock();
    co_return f(*state);
  }
  template <class F>
  auto read(F f) {
    return device.run(with_state(std::move(f)));
  }

  // Goes the way of a real command: the payload is decoded against the command's spec, then the
  // task runs. Wrong arguments therefore come back as a failure, like an error from the command
  // itself. The name must already be bound in the table.
  Result<Answer> call(std::string_view name, json payload) {
    const auto* entry = table.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return device.run(entry->task(commands::CallContext{}, *args));
  }

  // Joins through the command; the device then hands the call the keys it reads.
  Result<Answer> join(const std::string& room, json extra = json::object()) {
    // Adds the room to the caller's extras, so {"startMuted": true} goes out with both fields.
    extra["roomId"] = room;
    auto answer = call("brelk_voice_join", extra);
    // Also runs after a failed join, when session() may be null and the device is handed no call.
    device.adopt(session());
    return answer;
  }

  // Null when the member is in no call.
  std::shared_ptr<voice::VoiceSession> session() {
    return read(
        [](state::AppState& state) { return std::dynamic_pointer_cast<voice::VoiceSession>(state.voice); });
  }

  // A reference to a device owned by the fixture, which must outlive this member.
  CallDevice& device;
  std::map<std::string, std::string> env;
  // How the calls this member joins follow a push-to-transmit key.
  std::function<Result<std::unique_ptr<input::KeyHook>>(const input::PttKey&, input::KeyHandler)> key_hook =
      input::start_key_hook;
  // Shared with the services handed to the call, so the test sees what the call plays.
  std::shared_ptr<FakeCallAudio> audio = std::make_shared<FakeCallAudio>();
  state::Brelk brelk = state::make_brelk();
  // Declared ahead of the watch, which is built with a reference to it.
  ProgramOutside outside;
  audio_engine::InlineBlocking blocking;
  VoiceWatch watch{VoiceWatchDeps{
      .brelk = brelk,
      .publisher = outside,
      .shell = outside,
      .audio = outside,
      .device_names = [] { return std::optional<voice::DeviceNames>(); },
      .blocking = blocking,
      .env = [](const char*) { return std::optional<std::string>(); },
      .diagnostic_line = [](std::string_view) {},
      .clock = rt::real_clock(),
      .executor = device.pool().get_executor(),
  }};
  // Empty until the constructor's body fills it. The command handlers refer to the object it owns,
  // so a test can change a field later and the handlers see the change.
  std::unique_ptr<VoiceDeps> deps;
  // No ringing call to cancel in these tests: the leave alone.
  struct PlainLeave final : CallExit {
    // Refers to the pointer and not to the object, because the pointer is still null when exit is
    // built.
    explicit PlainLeave(std::unique_ptr<VoiceDeps>& deps) : deps(deps) {}
    rt::Task<Result<void>> leave_current_call() override { co_return co_await leave_voice_from_app(*deps); }
    std::unique_ptr<VoiceDeps>& deps;
  } exit{deps};
  // Declared last, so it is destroyed first, before the deps and the exit its handlers refer to.
  commands::CommandTable table;
};

class VoiceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    media_ = voice::testing::start_call_service(server_, kSecret);
    ASSERT_TRUE(media_);
    // mkdtemp writes the unique name over the X characters, so it needs a writable string.
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-voice-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }

  // The order matters: calls are left, the watches stopped, then members, devices and the pool go,
  // each step while what it uses still exists.
  void TearDown() override {
    for (auto& member : members_) {
      auto call = member->session();
      if (call) {
        (void)member->device.run(call->leave_voice());
      }
      // Lets go of the device's hold on the call before the member is destroyed.
      member->device.adopt(nullptr);
      // The pool goes on after the members: their watchers must not wake into freed fixtures.
      member->device.run(member->watch.stop());
    }
    // Members hold references to devices, so they go first.
    members_.clear();
    devices_.clear();
    // Waits for work still running on the pool; the folder is removed after that.
    pool_.join();
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Members are held by pointer, so the returned reference stays valid when later calls make the
  // vectors grow.
  Member& member(const std::string& name, std::map<std::string, std::string> env = {}) {
    devices_.push_back(std::make_unique<CallDevice>(server_, pool_, http_, folder_, name));
    members_.push_back(std::make_unique<Member>(*devices_.back(), std::move(env)));
    return *members_.back();
  }

  // Creates an encrypted room, has the guests join it and then syncs everybody, so the clients
  // know the room and its people before a test goes on. A failed creation is recorded and gives an
  // empty id.
  std::string voice_room(Member& owner, const std::vector<Member*>& guests) {
    json invites = json::array();
    for (auto* guest : guests) {
      invites.push_back(guest->device.user_id());
    }
    auto& device = owner.device;
    auto room = device.run(device.client()->create_room(
        json{{"name", "voice"}, {"invite", invites}, {"initial_state", json::array({kEncryptedRoom})}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    for (auto* guest : guests) {
      EXPECT_TRUE(guest->device.run(guest->device.client()->join(*room)));
    }
    // The owner syncs after the joins, so its client sees the guests as members.
    device.sync();
    for (auto* guest : guests) {
      guest->device.sync();
    }
    return room.value_or("");
  }

  void start_syncing(const std::vector<Member*>& members) {
    for (auto* one : members) {
      one->device.start_syncing();
    }
  }

  // Polls a condition about every 50 ms until it holds or the limit passes. Use it for effects
  // that come after a command has answered.
  template <class F>
  bool eventually(F done, std::chrono::milliseconds limit = mediaserver::kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return done();
  }

  // True when enough frames came in, the measured frequency is within a twentieth of the wanted
  // one and the sound is loud enough. For 440 Hz the tolerance is 22, so 418 to 462 pass. The
  // counters run for the whole call, so more than 100 frames says that sound arrived, not that it
  // still does.
  static bool hears(const voice::VoiceSession& call, std::int64_t hz) {
    const auto& counters = call.counters();
    return counters.frames_rx.load() > 100 && std::abs(counters.freq_rx.load() - hz) <= hz / 20 &&
           counters.rms.load() > 150;
  }

  // Tells two cases apart: nullopt when the server holds no such event, and an empty object once
  // the member has left.
  std::optional<json> membership(const std::string& room, Member& who) {
    return server_.with_world([&](homeserver::World& world) -> std::optional<json> {
      const json* event =
          world.state_event(room, std::string(voice::kCallMemberType),
                            voice::call_member_state_key(who.device.user_id(), who.device.device_id()));
      // Copied while the world is held, because the event belongs to it.
      return event ? std::optional<json>((*event)["content"]) : std::nullopt;
    });
  }

  // Declared first, so it is destroyed after the pool, the client and the members that talk to it.
  homeserver::Server server_;
  std::unique_ptr<mediaserver::MediaServer> media_;
  boost::asio::thread_pool pool_{4};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<CallDevice>> devices_;
  std::vector<std::unique_ptr<Member>> members_;
};

// The sum of squares per sample of what the source played, over its last `count` samples.
double mean_square(FakeCallAudio::Played& played, std::size_t count) {
  std::lock_guard lock(played.mutex);
  // Takes fewer when less was played: with 10 samples and a count of 4 the sum starts at index 6,
  // with 3 samples at index 0.
  const std::size_t n = std::min(count, played.samples.size());
  double sum = 0;
  for (std::size_t i = played.samples.size() - n; i < played.samples.size(); ++i) {
    sum += double(played.samples[i]) * played.samples[i];
  }
  // The samples 3 and 4 give (9 + 16) / 2 = 12.5; nothing played gives 0 instead of a division by
  // zero.
  return n == 0 ? 0 : sum / double(n);
}

// The three members cover a generated tone, the engine that is used when nothing is set, and no
// audio. They also name the room with one, no and two "voice:" prefixes, all of which must lead to
// the same call.
TEST_F(VoiceCommands, JoinWithEachAudioChoiceReportsPhasesAndTheCall) {
  auto& ann = member("ann", {{"BRELK_AUDIO", "tone:440"}});
  auto& bob = member("bob");  // the engine
  auto& cat = member("cat", {{"BRELK_AUDIO", "none"}});
  const std::string room = voice_room(ann, {&bob, &cat});
  start_syncing({&ann, &bob, &cat});

  auto joined = ann.join("voice:" + room);
  ASSERT_TRUE(joined) << joined.error().chain_text();
  // A join has nothing to return, so the page gets null.
  EXPECT_TRUE(std::get<json>(joined->value).is_null());
  ASSERT_TRUE(bob.join(room));
  ASSERT_TRUE(cat.join("voice:voice:" + room));

  // Phases in order, with the room and non-decreasing ms, and a standard-error line each.
  auto phases = ann.outside.phases();
  std::vector<std::string> names;
  std::uint64_t last = 0;
  for (const auto& phase : phases) {
    names.push_back(phase["phase"]);
    EXPECT_EQ(phase["room"], room);
    // Equal times are allowed, because two phases can fall into the same millisecond.
    EXPECT_GE(phase["ms"].get<std::uint64_t>(), last);
    last = phase["ms"];
  }
  EXPECT_EQ(names, (std::vector<std::string>{"token", "connect", "keys", "audio", "ready"}));
  ASSERT_EQ(ann.outside.lines.size(), 5u);
  EXPECT_TRUE(ann.outside.lines[0].starts_with("brelk: voice phase token at ")) << ann.outside.lines[0];

  // The state knows the call.
  auto facts = ann.read([](state::AppState& state) {
    return std::tuple{state.voice_room, state.voice_pending, state.voice_conn.sfu, state.voice != nullptr};
  });
  EXPECT_EQ(std::get<0>(facts), room);
  // The pending mark is gone once the join is complete; the room itself is now the current one.
  EXPECT_EQ(std::get<1>(facts), std::nullopt);
  EXPECT_EQ(std::get<2>(facts), media_->url());
  EXPECT_TRUE(std::get<3>(facts));
  EXPECT_GE(ann.outside.publishes.load(), 1);
  EXPECT_GE(ann.outside.trays.load(), 1);

  // The engine member plays what the tone member sends; the silent member hears it too.
  EXPECT_TRUE(eventually([&] { return hears(*bob.session(), 440) && hears(*cat.session(), 440); }));
  EXPECT_GT(bob.audio->outputs.load(), 0);
  // With "none" the frames are still received and measured, as the check above shows, but no
  // output is opened.
  EXPECT_EQ(cat.audio->outputs.load(), 0);
  EXPECT_TRUE(membership(room, ann) && !membership(room, ann)->empty());

  // A join of the room already being joined answers at once; a bad id changes nothing.
  EXPECT_EQ(ann.call("brelk_voice_join", {{"roomId", "voice:"}}).error().message(),
            "leading sigil is incorrect or missing");
  // A wrong type is refused while the arguments are decoded, so the join itself is not started.
  auto refused = ann.call("brelk_voice_join", {{"roomId", 5}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().message(),
      "invalid args `roomId` for command `brelk_voice_join`: invalid type: integer `5`, expected a string");
}

// Follows one setting after another from the command to where it takes effect: the sound, the
// server's state and the other member's view. The tone list grows as the test goes on, so its
// checks depend on the order of the commands.
TEST_F(VoiceCommands, MuteDeafenAndVolumeReachTheCall) {
  auto& ann = member("ann", {{"BRELK_AUDIO", "tone:440"}});
  auto& bob = member("bob");
  const std::string room = voice_room(ann, {&bob});
  start_syncing({&ann, &bob});
  ASSERT_TRUE(ann.join(room));
  ASSERT_TRUE(bob.join(room));
  auto ann_call = ann.session();
  auto bob_call = bob.session();
  ASSERT_TRUE(eventually([&] { return hears(*bob_call, 440); }));

  // Mute: the tone, the tray, the update, and the membership says so.
  ASSERT_TRUE(ann.call("brelk_voice_mute", {{"muted", true}}));
  ASSERT_TRUE(ann.call("brelk_voice_mute", {{"muted", true}}));  // no second tone
  // Just one tone for two requests, as the second changed nothing.
  EXPECT_EQ(ann.outside.tones, (std::vector<int>{0}));
  // The membership is polled because it may reach the server after the command has answered.
  EXPECT_TRUE(eventually([&] {
    auto content = membership(room, ann);
    return content && (*content)["org.zorv.brelk"]["muted"] == true;
  }));
  ASSERT_TRUE(ann.call("brelk_voice_mute", {{"muted", false}}));
  EXPECT_EQ(ann.outside.tones, (std::vector<int>{0, 1}));

  // Per-user volume: the stored choice reaches the playing source of that member's device.
  bob.read([&](state::AppState& state) {
    // Tells bob's state who owns ann's device, under a key that is the dumped JSON array of user
    // and device id. The volume is chosen for a user, while the sound comes from a device.
    state.media_key_owners[json::array({ann.device.user_id(), ann.device.device_id()}).dump()] =
        ann.device.user_id();
    return 0;
  });
  ASSERT_FALSE(bob.audio->sources.empty());
  auto& played = static_cast<FakeCallAudio::Played&>(*bob.audio->sources.front());
  const double unity = mean_square(played, 4800);
  // Has to be above zero, both to show that sound is playing and because it is the divisor below.
  ASSERT_GT(unity, 0);
  ASSERT_TRUE(
      bob.call("brelk_user_volume", {{"userId", ann.device.user_id()}, {"volume", 50}, {"muted", false}}));
  // Gives the playback time to move on, so the samples measured next were played after the change.
  std::this_thread::sleep_for(300ms);
  const double half = mean_square(played, 4800);
  // Volume 50 halves the amplitude, and the mean square goes with its square: 0.5 * 0.5 = 0.25.
  // The tolerance accepts ratios from 0.17 to 0.33.
  EXPECT_NEAR(half / unity, 0.25, 0.08) << half << " against " << unity;
  ASSERT_TRUE(
      bob.call("brelk_user_volume", {{"userId", ann.device.user_id()}, {"volume", 100}, {"muted", true}}));
  std::this_thread::sleep_for(300ms);
  // Muting wins over the volume of 100 sent with it, and the result is exact silence.
  EXPECT_EQ(mean_square(played, 4800), 0);
  EXPECT_EQ(bob.read([&](state::AppState& state) { return state.user_volumes[ann.device.user_id()].muted; }),
            true);

  // Deafen: bob's engine goes silent, the server stops his audio, and ann learns he is deafened.
  ASSERT_TRUE(bob.call("brelk_voice_deafen", {{"deaf", true}}));
  EXPECT_EQ(bob.outside.tones, (std::vector<int>{2}));
  EXPECT_TRUE(bob.audio->deafened.load());
  EXPECT_TRUE(eventually([&] {
    auto facts = ann_call->call_facts();
    // Looked up with find, because ann's call may not list bob's state yet; a missing entry just
    // means another round of polling.
    auto bob_figures = facts.participant_states.find(bob.device.identity());
    return bob_figures != facts.participant_states.end() && bob_figures->second.deafened &&
           bob_figures->second.muted;
  }));
  // The snapshot's view of ann's call: bob is there, and ann's own frames went out.
  auto facts = ann_call->call_facts();
  EXPECT_EQ(facts.remote_participants, (std::vector<std::string>{bob.device.identity()}));
  EXPECT_EQ(facts.local_identity, ann.device.identity());
  EXPECT_EQ(facts.stats.remote_participants, 1u);
  EXPECT_GT(facts.stats.frames_tx, 0u);
  EXPECT_TRUE(facts.stats.e2ee_enabled);
  // Frames already on their way may still arrive after the deafen, so they get half a second
  // before the counting starts.
  std::this_thread::sleep_for(500ms);
  const auto frames = bob_call->counters().frames_rx.load();
  std::this_thread::sleep_for(500ms);
  // A few stragglers are tolerated; a stream that went on would bring far more in half a second.
  EXPECT_LT(bob_call->counters().frames_rx.load() - frames, 5u);
  // Deafened, the microphone is off towards the call even though mute is off.
  EXPECT_TRUE(eventually([&] {
    auto content = membership(room, bob);
    return content && (*content)["org.zorv.brelk"]["muted"] == true;
  }));

  // Undoing the deafen has its own tone, and the frames must start to flow again.
  ASSERT_TRUE(bob.call("brelk_voice_deafen", {{"deaf", false}}));
  EXPECT_EQ(bob.outside.tones, (std::vector<int>{2, 3}));
  EXPECT_TRUE(eventually([&] {
    // Measures growth inside one round, because the total already contains the frames from before
    // the deafen.
    const auto before = bob_call->counters().frames_rx.load();
    std::this_thread::sleep_for(300ms);
    return bob_call->counters().frames_rx.load() - before > 10;
  }));
}

// Ann leaves with the server answering, bob with the server refusing. In both cases the local
// state must end up empty and the page must be told exactly once.
TEST_F(VoiceCommands, LeaveClearsTheCallAndTellsThePageEvenWhenTheServerRefuses) {
  auto& ann = member("ann", {{"BRELK_AUDIO", "none"}});
  auto& bob = member("bob", {{"BRELK_AUDIO", "none"}});
  const std::string room = voice_room(ann, {&bob});
  start_syncing({&ann, &bob});
  ASSERT_TRUE(ann.join(room));
  ASSERT_TRUE(bob.join(room));

  const int before = ann.outside.publishes.load();
  ASSERT_TRUE(ann.call("brelk_voice_leave", json::object()));
  // Read at once without polling: when the leave has answered, the server already holds the empty
  // membership.
  EXPECT_EQ(membership(room, ann), json::object());
  EXPECT_EQ(ann.outside.publishes.load(), before + 1);
  EXPECT_EQ(ann.read([](state::AppState& state) { return state.voice_room; }), std::nullopt);

  // Offline: the leave cannot reach the server, yet the page is told the user left.
  server_.add_fault({.path_contains = "call.member", .status = 403, .errcode = "M_FORBIDDEN", .times = -1});
  // Together with the fault above, this refuses both the membership event and the delayed events.
  // The faults stay until clear_faults at the end of the test.
  server_.add_fault(
      {.path_contains = "delayed_events", .status = 403, .errcode = "M_FORBIDDEN", .times = -1});
  const int publishes = bob.outside.publishes.load();
  (void)bob.call("brelk_voice_leave", json::object());
  // Counted from just before the call, so one publish must come from the leave itself although the
  // server refused.
  EXPECT_EQ(bob.outside.publishes.load(), publishes + 1);
  auto out = bob.read([](state::AppState& state) { return !state.voice && !state.voice_room; });
  EXPECT_TRUE(out);
  server_.clear_faults();
}

// Switching leaves the old room before the new one is joined, so a failure must end with ann in
// neither and with nothing left of the old call.
TEST_F(VoiceCommands, AFailedSwitchLeavesNoTraceOfTheOldChannel) {
  auto& ann = member("ann", {{"BRELK_AUDIO", "none"}});
  auto& bob = member("bob", {{"BRELK_AUDIO", "none"}});
  const std::string room = voice_room(ann, {});
  // A room ann is no member of: its call cannot be joined.
  const std::string elsewhere = voice_room(bob, {});
  start_syncing({&ann, &bob});
  ASSERT_TRUE(ann.join(room));
  ann.read([](state::AppState& state) {
    // Set by hand, since with the default count the later check for zero would prove nothing.
    state.share_count = 1;
    return 0;
  });

  const int publishes = ann.outside.publishes.load();
  const int trays = ann.outside.trays.load();
  auto switched = ann.join(elsewhere);
  ASSERT_FALSE(switched);
  // The switch must fail with the join's own error; "cancelled" is the answer for a join that a
  // leave interrupted.
  EXPECT_NE(switched.error().message(), "cancelled");
  auto state = ann.read([](state::AppState& s) {
    return std::tuple{s.voice_room, s.voice_pending, s.voice_conn, s.share_count, s.voice != nullptr};
  });
  EXPECT_EQ(std::get<0>(state), std::nullopt);
  EXPECT_EQ(std::get<1>(state), std::nullopt);
  // Compared with a default value, so a field left over from the old connection would show up.
  EXPECT_EQ(std::get<2>(state), records::VoiceConnState{});
  EXPECT_EQ(std::get<3>(state), 0u);
  EXPECT_FALSE(std::get<4>(state));
  // The page and the tray must both be refreshed, though the command failed, because the old call
  // is gone.
  EXPECT_GT(ann.outside.publishes.load(), publishes);
  EXPECT_GT(ann.outside.trays.load(), trays);
  // The old membership is cleared on the server too, so others do not go on seeing ann in the
  // call.
  EXPECT_EQ(membership(room, ann), json::object());
}

// The diagnostic line serves as a hook into the middle of the join: when the "connect" phase is
// reported, a leave is started on the pool while the join is still running.
TEST_F(VoiceCommands, ALeaveDuringTheJoinCancelsIt) {
  auto& ann = member("ann", {{"BRELK_AUDIO", "none"}});
  const std::string room = voice_room(ann, {});
  start_syncing({&ann});
  // Not valid until the hook below fills it, which the test checks later to be sure that the leave
  // really started.
  std::future<Result<void>> leave;
  const auto* leave_entry = ann.table.find("brelk_voice_leave");
  auto leave_args = Args::decode(leave_entry->spec, json::object());
  ASSERT_TRUE(leave_args);
  // The handlers refer to this same VoiceDeps object, so the replaced callback is the one the next
  // join calls.
  ann.deps->diagnostic_line = [&](std::string_view line) {
    if (line.starts_with("brelk: voice phase connect")) {
      leave = boost::asio::co_spawn(
          pool_,
          [&]() -> rt::Task<Result<void>> {
            commands::CallContext context;
            auto done = co_await leave_entry->task(context, *leave_args);
            co_return done ? Result<void>() : fail(done.error());
          }(),
          boost::asio::use_future);
    }
  };
  // Called directly and not through join(), since no call is expected that could be handed to the
  // device.
  auto joined = ann.call("brelk_voice_join", {{"roomId", room}});
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().message(), "cancelled");
  ASSERT_TRUE(leave.valid());
  // The leave itself succeeds, although it came before there was a finished call.
  EXPECT_TRUE(leave.get());
  EXPECT_EQ(
      ann.read([](state::AppState& state) { return state.voice != nullptr || state.voice_room.has_value(); }),
      false);
  // The membership may have been written before the cancel, so the test waits until it is empty.
  EXPECT_TRUE(eventually([&] { return membership(room, ann) == json::object(); }));
}

// Moderation is checked by what the server holds afterwards. A mute is a state of its own; a
// disconnect and a move share another state type, where the later action replaces the earlier.
TEST_F(VoiceCommands, AModeratorMutesDisconnectsAndMovesAMemberAndAnOrdinaryMemberCannotMute) {
  auto& ann = member("ann");
  auto& bob = member("bob");
  const std::string room = voice_room(ann, {&bob});
  const std::string other = voice_room(ann, {&bob});
  ASSERT_TRUE(
      ann.device.run(ann.device.client()->send_state(other, "m.room.name", "", json{{"name", "Lounge"}})));
  // The name of the target room comes from ann's client, so it has to learn "Lounge" before the
  // move.
  ann.device.sync();
  // The state key carries the user id, so the events for different users do not replace one
  // another.
  const std::string key = "u:" + bob.device.user_id();
  auto state_event = [&](const std::string& type) {
    return server_.with_world([&](homeserver::World& world) -> std::optional<json> {
      const json* event = world.state_event(room, type, key);
      return event ? std::optional<json>((*event)["content"]) : std::nullopt;
    });
  };

  ASSERT_TRUE(ann.call("brelk_voice_mod",
                       {{"roomId", "voice:" + room}, {"userId", bob.device.user_id()}, {"action", "mute"}}));
  auto muted = state_event("org.zorv.brelk.voice_mute");
  ASSERT_TRUE(muted);
  EXPECT_EQ((*muted)["muted"], true);
  EXPECT_EQ((*muted)["user"], bob.device.user_id());
  EXPECT_TRUE((*muted)["ts"].is_number_unsigned());
  ASSERT_TRUE(ann.call("brelk_voice_mod",
                       {{"roomId", room}, {"userId", bob.device.user_id()}, {"action", "unmute"}}));
  // Unmuting writes the same event again with false; it is not removed.
  EXPECT_EQ((*state_event("org.zorv.brelk.voice_mute"))["muted"], false);

  ASSERT_TRUE(ann.call("brelk_voice_mod",
                       {{"roomId", room}, {"userId", bob.device.user_id()}, {"action", "disconnect"}}));
  EXPECT_EQ((*state_event("org.zorv.brelk.voice_mod"))["action"], "disconnect");
  ASSERT_TRUE(ann.call(
      "brelk_voice_mod",
      {{"roomId", room}, {"userId", bob.device.user_id()}, {"action", "move"}, {"to", "voice:" + other}}));
  auto moved = state_event("org.zorv.brelk.voice_mod");
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["action"], "move");
  // The target arrives with a "voice:" prefix and is stored as the plain room id.
  EXPECT_EQ((*moved)["to"], other);
  EXPECT_EQ((*moved)["to_name"], "Lounge");
  // Without a name the target is called as the client shows it; a room it never saw has no name.
  const std::string unnamed = voice_room(ann, {&bob});
  ASSERT_TRUE(
      ann.device.run(ann.device.client()->send_state(unnamed, "m.room.name", "", json{{"name", ""}})));
  ASSERT_TRUE(ann.device.run(ann.device.client()->send_state(unnamed, "m.room.canonical_alias", "",
                                                             json{{"alias", "#games:localhost"}})));
  // Lets the client see the emptied name and the alias, as it falls back from the one to the
  // other.
  ann.device.sync();
  for (const auto& [to, name] :
       {std::pair{unnamed, "#games:localhost"}, std::pair{std::string("!far:x"), ""}}) {
    ASSERT_TRUE(
        ann.call("brelk_voice_mod",
                 {{"roomId", room}, {"userId", bob.device.user_id()}, {"action", "move"}, {"to", to}}));
    EXPECT_EQ((*state_event("org.zorv.brelk.voice_mod"))["to_name"], name) << to;
  }
  // The four are the disconnect and three moves: to Lounge, to the unnamed room and to the unknown
  // one. The mute and the unmute add nothing here.
  const auto log = server_.request_log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.find("/send/m.room.encrypted/") != std::string::npos;
                          }),
            4)
      << "the disconnect and the moves go out encrypted";

  // The checks come in their fixed order.
  struct Refusal {
    json args;
    std::string error;
  };
  // The first row has both a bad room and an unknown action, and the room's error must win. The
  // second shows that action names are case-sensitive. In the last two the action is fine and the
  // target is missing or malformed.
  const Refusal refusals[] = {
      {{{"roomId", "voice:"}, {"userId", "@x:y"}, {"action", "nope"}},
       "leading sigil is incorrect or missing"},
      {{{"roomId", room}, {"userId", "@x:y"}, {"action", "Mute"}}, "unknown action"},
      {{{"roomId", room}, {"userId", "@x:y"}, {"action", "move"}}, "no target channel"},
      {{{"roomId", room}, {"userId", "@x:y"}, {"action", "move"}, {"to", "lounge"}},
       "leading sigil is incorrect or missing"},
  };
  for (const auto& refusal : refusals) {
    auto answer = ann.call("brelk_voice_mod", refusal.args);
    ASSERT_FALSE(answer) << refusal.args.dump();
    EXPECT_EQ(answer.error().message(), refusal.error) << refusal.args.dump();
  }

  // An ordinary member cannot mute the moderator: the homeserver refuses the state.
  auto refused =
      bob.call("brelk_voice_mod", {{"roomId", room}, {"userId", ann.device.user_id()}, {"action", "mute"}});
  ASSERT_FALSE(refused);
  // The error must name the state event that was refused, so the cause can be told from the
  // message.
  EXPECT_NE(refused.error().message().find("org.zorv.brelk.voice_mute"), std::string::npos)
      << refused.error().message();
}

// Goes through the limit first and the status after it. The rights change on the way: at first bob
// may not set a status, then ann's own status repairs the levels, and after that bob may.
TEST_F(VoiceCommands, LimitAndStatusAreWrittenAndAnOldChannelIsRepairedForMembers) {
  auto& ann = member("ann");
  auto& bob = member("bob");
  const std::string room = voice_room(ann, {&bob});
  // Reads the room-wide event with an empty state key; a type that was not written gives null.
  auto content_of = [&](const std::string& type) {
    return server_.with_world([&](homeserver::World& world) -> json {
      const json* event = world.state_event(room, type, "");
      return event ? (*event)["content"] : json();
    });
  };

  ASSERT_TRUE(ann.call("brelk_voice_limit", {{"roomId", "voice:" + room}, {"limit", 250}}));
  // A limit above 99 is lowered to it, so 250 is written as 99 and not refused.
  EXPECT_EQ(content_of("org.zorv.brelk.voice_limit"), (json{{"limit", 99}}));
  ASSERT_TRUE(ann.call("brelk_voice_limit", {{"roomId", room}, {"limit", 4}}));
  EXPECT_EQ(content_of("org.zorv.brelk.voice_limit"), (json{{"limit", 4}}));
  // A negative limit is refused and not raised to the nearest allowed value.
  EXPECT_FALSE(ann.call("brelk_voice_limit", {{"roomId", room}, {"limit", -1}}));
  auto refused = bob.call("brelk_voice_limit", {{"roomId", room}, {"limit", 2}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("org.zorv.brelk.voice_limit в " + room), std::string::npos)
      << refused.error().message();

  // An ordinary member cannot repair the levels: the status stays for moderators.
  auto member_status = bob.call("brelk_voice_status", {{"roomId", room}, {"status", "hi"}});
  ASSERT_FALSE(member_status);
  EXPECT_TRUE(member_status.error().message().starts_with("status is for moderators in this channel"))
      << member_status.error().message();

  // A moderator below the channel's state level but allowed to change its levels repairs them, keeping
  // what the server holds now (written after this client's last sync), and the status goes out cleaned.
  ASSERT_TRUE(ann.device.run(ann.device.client()->send_state(room, "m.room.power_levels", "",
                                                             json{{"users", {{ann.device.user_id(), 60}}},
                                                                  {"state_default", 75},
                                                                  {"events_default", 0},
                                                                  {"events", {{"m.room.power_levels", 50}}},
                                                                  {"ban", 77}})));
  // Ann has level 60: too low for the default of 75 that a status needs, but enough for the 50
  // that changing the levels takes. The command can therefore first lower the status event's own
  // level and then send the status.
  ASSERT_TRUE(
      ann.call("brelk_voice_status", {{"roomId", room}, {"status", "  ranked\u00a0 games \n tonight "}}));
  // The no-break space, the line break and the runs of spaces all shrink to single spaces, and
  // both ends are trimmed.
  EXPECT_EQ(content_of("org.zorv.brelk.voice_status"), (json{{"status", "ranked games tonight"}}));
  const json levels = content_of("m.room.power_levels");
  // Level 0 lets ordinary members send this one event, while the default for other state stays as
  // it was.
  EXPECT_EQ(levels["events"]["org.zorv.brelk.voice_status"], 0);
  // Ann's client had not synced this value, so its survival shows that the repair started from the
  // server's levels and not from the client's older copy.
  EXPECT_EQ(levels["ban"], 77);
  // From now on every member may set it.
  EXPECT_TRUE(bob.call("brelk_voice_status", {{"roomId", room}, {"status", "open"}}));
  EXPECT_EQ(content_of("org.zorv.brelk.voice_status"), (json{{"status", "open"}}));
}

TEST(VoiceStatusText, WordsAreJoinedByOneSpaceAndCutTo120Characters) {
  // A tab and the wide space U+3000 separate words just as a plain space does.
  EXPECT_EQ(voice::clean_status_text("  a\t b\u3000c  "), "a b c");
  EXPECT_EQ(voice::clean_status_text(""), "");
  const std::string long_text(130, 'x');
  EXPECT_EQ(voice::clean_status_text(long_text), std::string(120, 'x'));
  std::string cyrillic;
  for (int i = 0; i < 125; ++i) {
    cyrillic += "ж";
  }
  // The limit counts characters, not bytes: 120 of these two-byte letters are kept, which makes
  // 240 bytes.
  EXPECT_EQ(voice::clean_status_text(cyrillic).size(), 240u);
  // Joined by one space the text has 121 characters. The cut at 120 drops the z and leaves a space
  // at the end, which goes too, so 119 remain.
  EXPECT_EQ(voice::clean_status_text(std::string(119, 'y') + "  z"), std::string(119, 'y'));
}

// What bob's playback took in over the next 300 ms: none when nothing arrived.
double heard_next(FakeCallAudio::Played& played) {
  // Marks where the playback stands, sleeps without the lock so that samples can be added, then
  // averages the squares of the new ones. Older sound does not count, unlike in mean_square.
  std::size_t from = 0;
  {
    std::lock_guard lock(played.mutex);
    from = played.samples.size();
  }
  std::this_thread::sleep_for(300ms);
  std::lock_guard lock(played.mutex);
  double sum = 0;
  for (std::size_t i = from; i < played.samples.size(); ++i) {
    sum += double(played.samples[i]) * played.samples[i];
  }
  // With nothing new there is nothing to divide by, and silence is reported as 0.
  return played.samples.size() == from ? 0 : sum / double(played.samples.size() - from);
}

// Uses a real key on the display, sent by xdotool, and judges the microphone by what bob hears.
// The key and the mute switch must both allow the sound before it goes out.
TEST_F(VoiceCommands, PushToTransmitOpensTheMicrophoneOnlyWhileTheKeyIsHeld) {
  // The key is followed through the display, so the test is skipped where there is none.
  if (!std::getenv("DISPLAY")) {
    GTEST_SKIP() << "global keys need a display";
  }
  auto& ann = member("ann", {{"BRELK_AUDIO", "tone:440"}});
  auto& bob = member("bob");
  const std::string room = voice_room(ann, {&bob});
  start_syncing({&ann, &bob});
  EXPECT_EQ(ann.call("brelk_ptt", {{"key", "F9"}}).error().message(), "push-to-transmit: not in voice");
  ASSERT_TRUE(ann.join(room));
  ASSERT_TRUE(bob.join(room));
  // The tone must be heard before a key is set; otherwise the silence checked later could have
  // another cause.
  ASSERT_TRUE(eventually([&] { return hears(*bob.session(), 440); }));
  ASSERT_FALSE(bob.audio->sources.empty());
  auto& played = static_cast<FakeCallAudio::Played&>(*bob.audio->sources.front());
  const auto xdotool = [](const char* action) {
    // An assertion in a lambda leaves just the lambda; the failure is recorded and the test goes
    // on.
    ASSERT_EQ(audio::testing::run({"xdotool", action, "F9"}).status, 0);
  };

  EXPECT_EQ(ann.call("brelk_ptt", {{"key", "Hyper"}}).error().message(),
            "push-to-transmit: unknown key Hyper");
  ASSERT_TRUE(ann.call("brelk_ptt", {{"key", "F9"}}));
  // The limits are mean squares: 1e4 stands for a root mean square of 100, and the 1e5 used for
  // sound for about 316. The gap between them keeps noise from being taken for the tone.
  EXPECT_TRUE(eventually([&] { return heard_next(played) < 1e4; })) << "the key closes the microphone";
  xdotool("keydown");
  EXPECT_TRUE(eventually([&] { return heard_next(played) > 1e5; })) << "held, the tone goes out";
  xdotool("keyup");
  EXPECT_TRUE(eventually([&] { return heard_next(played) < 1e4; })) << "released, it stops";
  // Holding the key counts as one press, however long it was down.
  EXPECT_EQ(ann.session()->call_facts().stats.ptt_presses, 1u);

  // A mute holds while the key is down; no key gives the microphone back to the mute switch.
  ASSERT_TRUE(ann.call("brelk_voice_mute", {{"muted", true}}));
  xdotool("keydown");
  // Silence cannot be waited for by polling, as it is there from the start. The pause gives the
  // key time to arrive and, wrongly, open the microphone.
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(heard_next(played), 1e4);
  xdotool("keyup");
  ASSERT_TRUE(ann.call("brelk_voice_mute", {{"muted", false}}));
  // A null key ends push-to-transmit, and as the mute was taken off just before, the tone comes
  // back without a press.
  ASSERT_TRUE(ann.call("brelk_ptt", {{"key", nullptr}}));
  EXPECT_TRUE(eventually([&] { return heard_next(played) > 1e5; }));
}

// The call starts with its microphone closed, so nothing is sent between the join and the moment
// the key is set.
TEST_F(VoiceCommands, TheKeyOpensTheMicrophoneOfACallJoinedClosedForIt) {
  if (!std::getenv("DISPLAY")) {
    GTEST_SKIP() << "global keys need a display";
  }
  auto& ann = member("ann", {{"BRELK_AUDIO", "tone:440"}});
  auto& bob = member("bob");
  const std::string room = voice_room(ann, {&bob});
  start_syncing({&ann, &bob});
  ASSERT_TRUE(ann.join(room, {{"startMuted", true}}));
  ASSERT_TRUE(bob.join(room));
  // startMuted closes the microphone of the call but does not turn the user's mute switch.
  EXPECT_FALSE(ann.read([](state::AppState& state) { return state.mic_muted; })) << "the user did not mute";
  // A key of its own: the other push-to-talk test presses F9 on the same display, maybe at the same time.
  ASSERT_TRUE(ann.call("brelk_ptt", {{"key", "F10"}}));
  // A fixed wait, because the check below is that nothing arrives.
  std::this_thread::sleep_for(500ms);
  // This works on the totals of the call, so it covers the whole time since bob joined and not
  // just the last moment.
  EXPECT_FALSE(hears(*bob.session(), 440)) << "nothing went out before the key";

  ASSERT_EQ(audio::testing::run({"xdotool", "keydown", "F10"}).status, 0);
  EXPECT_TRUE(eventually([&] { return hears(*bob.session(), 440); })) << "held, the tone goes out";
  ASSERT_FALSE(bob.audio->sources.empty());
  auto& played = static_cast<FakeCallAudio::Played&>(*bob.audio->sources.front());
  ASSERT_EQ(audio::testing::run({"xdotool", "keyup", "F10"}).status, 0);
  EXPECT_TRUE(eventually([&] { return heard_next(played) < 1e4; })) << "released, it stops";
  EXPECT_EQ(ann.session()->call_facts().stats.ptt_presses, 1u);
}

// A key the system does not let the call follow: the microphone stays closed, so the mute switch turns
// off with its tone and the page is told; switching it on opens the microphone without the key.
TEST_F(VoiceCommands, AKeyThatCannotBeFollowedLeavesTheUserMuted) {
  auto& ann = member("ann", {{"BRELK_AUDIO", "tone:440"}});
  auto& bob = member("bob");
  // Has to be set before the join, because the services callback copies the hook when it is
  // called. It fails without touching the system, so this test needs no display.
  ann.key_hook = [](const input::PttKey&, input::KeyHandler) -> Result<std::unique_ptr<input::KeyHook>> {
    return fail("push-to-transmit: the key is taken by another program");
  };
  const std::string room = voice_room(ann, {&bob});
  start_syncing({&ann, &bob});
  ASSERT_TRUE(ann.join(room, {{"startMuted", true}}));
  ASSERT_TRUE(bob.join(room));
  // Taken after both joins, so the later increase belongs to the refused key.
  const int publishes = ann.outside.publishes;
  auto refused = ann.call("brelk_ptt", {{"key", "F9"}});
  ASSERT_FALSE(refused);
  // The hook's own message reaches the page.
  EXPECT_EQ(refused.error().message(), "push-to-transmit: the key is taken by another program");
  // Joining with startMuted leaves this switch alone, so it was the failed command that turned it.
  EXPECT_TRUE(ann.read([](state::AppState& state) { return state.mic_muted; }));
  EXPECT_EQ(ann.outside.tones, (std::vector<int>{0}));
  EXPECT_GT(ann.outside.publishes, publishes);

  // The ordinary mute command is the way out: it opens the microphone although the key could not
  // be followed.
  ASSERT_TRUE(ann.call("brelk_voice_mute", {{"muted", false}}));
  EXPECT_TRUE(eventually([&] { return hears(*bob.session(), 440); })) << "unmuted by hand, the tone goes out";
}

// Presses real key combinations and reads the effect from the state. The exit is wrapped in a
// counter, to show that the shortcut takes the same path as the page's leave and takes it once.
TEST_F(VoiceCommands, GlobalShortcutsMuteDeafenAndDisconnectWhateverHasTheFocus) {
  if (!std::getenv("DISPLAY")) {
    GTEST_SKIP() << "global shortcuts need a display";
  }
  auto& ann = member("ann", {{"BRELK_AUDIO", "tone:440"}});
  auto& bob = member("bob");
  const std::string room = voice_room(ann, {&bob});
  start_syncing({&ann, &bob});
  ASSERT_TRUE(ann.join(room));
  // The disconnect shortcut leaves the way the page's leave does.
  struct CountedExit final : CallExit {
    // Passes the leave on to ann's own exit, so the call really ends while it is counted.
    explicit CountedExit(CallExit& inner) : inner(inner) {}
    rt::Task<Result<void>> leave_current_call() override {
      ++leaves;
      co_return co_await inner.leave_current_call();
    }
    CallExit& inner;
    std::atomic<int> leaves{0};
  } exit{ann.exit};
  // Declared after exit, to which it keeps a reference, so it is destroyed first.
  GlobalHotkeys hotkeys(*ann.deps, exit, ann.device.pool().get_executor(), input::start_hotkeys);
  ASSERT_TRUE(bind_hotkeys_command(ann.table, hotkeys));
  const auto press = [](const char* combo) {
    ASSERT_EQ(audio::testing::run({"xdotool", "key", combo}).status, 0);
  };
  const auto muted = [&] { return ann.read([](state::AppState& state) { return state.mic_muted; }); };

  auto note = ann.call("brelk_hotkeys", {{"keys",
                                          {{"mute", "Ctrl+Shift+F10"},
                                           {"deafen", "Ctrl+Shift+F11"},
                                           {"disconnect", "Ctrl+Shift+F12"},
                                           {"stopShare", "Hyper+X"},
                                           {"camera", ""}}}});
  ASSERT_TRUE(note);
  // The unknown key is named in the note while the other shortcuts are taken all the same. The
  // empty camera entry means no shortcut and is not mentioned.
  EXPECT_EQ(std::get<json>(note->value), "“Hyper+X”: no such key");

  press("ctrl+shift+F10");
  // A press is handled in a task of its own, so its effect has to be waited for.
  EXPECT_TRUE(eventually([&] { return muted(); }));
  press("ctrl+shift+F10");
  EXPECT_TRUE(eventually([&] { return !muted(); }));
  // The same combination mutes first and unmutes next, which gives the two different tones.
  EXPECT_EQ(ann.outside.tones, (std::vector<int>{0, 1}));
  press("ctrl+shift+F11");
  EXPECT_TRUE(eventually([&] { return ann.read([](state::AppState& state) { return state.deafened; }); }));
  press("ctrl+shift+F12");
  EXPECT_TRUE(eventually([&] { return ann.session() == nullptr; })) << "disconnected by the shortcut";
  EXPECT_EQ(exit.leaves.load(), 1);

  // Shortcuts taken away act no more.
  auto none = ann.call("brelk_hotkeys", {{"keys", json::object()}});
  // An empty object holds no combinations, so the old ones are dropped and, with nothing to
  // report, the answer is null.
  ASSERT_TRUE(none);
  EXPECT_TRUE(std::get<json>(none->value).is_null());
  press("ctrl+shift+F10");
  // Time for a shortcut that was still taken to act. The second press had left the microphone
  // unmuted, so a stray press would show as muted.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(muted());
}

// The same user signs in on a second device and writes a membership by hand, with no real call
// behind it. The check is also called by hand, so the test decides when it runs.
TEST_F(VoiceCommands, JoiningTheCallFromAnotherDeviceEndsItHere) {
  auto& ann = member("ann", {{"BRELK_AUDIO", "tone:440"}});
  auto& bob = member("bob");
  const std::string room = voice_room(ann, {&bob});
  start_syncing({&ann, &bob});
  ASSERT_TRUE(ann.join(room));
  const ElsewhereDeps elsewhere{ann.brelk, ann.outside, ann.outside, rt::real_clock()};
  const auto check = [&] { ann.device.run(check_voice_elsewhere(elsewhere, room)); };
  // Run once while ann's own device is the only one of hers in the call, to show that the check
  // does not react to it.
  check();
  ASSERT_TRUE(ann.session()) << "this device's own membership is no reason to leave";

  // Ann's phone joins the same call a moment later.
  matrix::Client phone(ann.device.http(), server_.base_url());
  matrix::Client::Identifier id;
  id.user = "ann";
  ASSERT_TRUE(ann.device.run(phone.login_password(id, "ann-pw", "phone")));
  // Five seconds ahead, so the phone's join is clearly later than the one made here a moment ago.
  const auto now = state::now_ms(std::chrono::system_clock::now()) + 5000;
  const std::string phone_device = phone.session()->device_id;
  // The state key names the phone's device, so this event stands beside the membership of ann's
  // first device and does not replace it.
  ASSERT_TRUE(ann.device.run(
      phone.send_state(room, std::string(voice::kCallMemberType),
                       voice::call_member_state_key(ann.device.user_id(), phone_device),
                       voice::call_member_content(phone_device, "wss://media", now, {.joined = now}))));
  // The check is repeated in each round, because ann's client first has to receive the phone's
  // membership through its sync.
  ASSERT_TRUE(eventually([&] {
    check();
    return !ann.session();
  })) << "the call ends here";
  EXPECT_FALSE(ann.read([](state::AppState& state) { return state.voice_room.has_value(); }));
  // Ann's client is still syncing and may add events, so the list is read under its lock.
  std::lock_guard lock(ann.outside.mutex);
  bool told = false;
  for (const auto& [name, payload] : ann.outside.events) {
    // The notice names the room with the "voice:" prefix, while the state holds the plain id.
    told = told || (name == "brelk://notice" && payload["code"] == "voice_elsewhere" &&
                    payload["args"]["room"] == "voice:" + room);
  }
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace brelk::app
