// Calls between devices through the homeserver double and the media-server double on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "core/route/test_log_lines.h"
#include "core/voice/call_member.h"
#include "core/voice/receive_stats.h"
#include "core/voice/test_call_audio.h"
#include "core/voice/test_call_device.h"
#include "platform/mediaroom/test_support/fake_adm.h"
#include "platform/mediaroom/test_support/picture.h"
#include "testing/mediaserver/patience.h"
#include "testing/mediaserver/signal_only_client.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::voice {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::CallDevice;
using testing::FakeCallAudio;
using testing::kEncryptedRoom;

// The fixture starts the media server with this value, and the two web-guest tests mint their join
// tokens with it, so both sides must use the same string.
const std::string kSecret = "call-secret";

// Gives each test its own homeserver, media server, thread pool and folder, plus helpers to make
// devices, open a room and wait for results. A test makes its devices first, then calls
// `voice_room`, then joins. The calls run on other threads and in real time, so tests poll with
// `eventually` or read events rather than look once.
class VoiceCallTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, but TearDown still runs.
  void SetUp() override {
    media_ = voice::testing::start_call_service(server_, kSecret);
    ASSERT_TRUE(media_);
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-call-XXXXXX").string();
    // `mkdtemp` replaces the X's inside `pattern` itself, so it needs a writable buffer. The
    // returned pointer points into that string, and assigning it to the path makes a copy that
    // outlives it.
    folder_ = ::mkdtemp(pattern.data());
  }

  void TearDown() override {
    // The devices were given this folder and the pool, so they are ended before the folder is
    // removed.
    testing::end_devices(devices_, pool_);
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of TearDown and
    // failing a test that passed.
    std::filesystem::remove_all(folder_, ignored);
  }

  // The reference stays valid when further devices are made: a growing vector moves the unique
  // pointers, not the devices they own.
  CallDevice& device(const std::string& name) {
    devices_.push_back(std::make_unique<CallDevice>(server_, pool_, http_, folder_, name));
    return *devices_.back();
  }

  // A voice room (encrypted unless asked otherwise) the owner made and every guest joined, known to every
  // device.
  std::string voice_room(CallDevice& owner, const std::vector<CallDevice*>& guests, bool encrypted = true) {
    json invites = json::array();
    for (auto* guest : guests) {
      invites.push_back(guest->user_id());
    }
    // An encrypted room gets its encryption event in the initial state, so it is encrypted before
    // any guest joins. Failures are reported with EXPECT, since the ASSERT macros cannot be used
    // in a function that returns a value.
    auto room = owner.run(owner.client()->create_room(
        json{{"name", "voice"},
             {"invite", invites},
             {"initial_state", encrypted ? json::array({kEncryptedRoom}) : json::array()}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    for (auto* guest : guests) {
      EXPECT_TRUE(guest->run(guest->client()->join(*room)));
    }
    // The syncs come after the last join, so the state they fetch can already hold all the
    // members. Background syncing starts only once all devices have done this first pass.
    owner.sync();
    for (auto* guest : guests) {
      guest->sync();
    }
    owner.start_syncing();
    for (auto* guest : guests) {
      guest->start_syncing();
    }
    return room.value_or("");
  }

  // Reads the membership event straight from the homeserver's world, not through a device's synced
  // view. The pointer leads into that world, so the event is copied inside the callback. No event
  // gives nullopt, which is different from a member who left: that one still has an event, with
  // empty content.
  std::optional<json> state_of(const std::string& room, const std::string& key) {
    return server_.with_world([&](homeserver::World& world) -> std::optional<json> {
      const json* event = world.state_event(room, std::string(kCallMemberType), key);
      return event ? std::optional<json>(*event) : std::nullopt;
    });
  }

  // Waits until `done` holds, up to `limit`: calls under the sanitizers on a busy machine can take a while.
  template <class F>
  bool eventually(F done, std::chrono::milliseconds limit = 60s) {
    // The steady clock keeps the limit right if the system time is changed. `done` runs on the
    // test's thread about every 50 ms until it holds, so a predicate may do work of its own, such
    // as collecting statistics, and must bear being repeated.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    // One last look after the deadline catches a condition that came true during the final sleep,
    // or while a slow predicate was running.
    return done();
  }

  // A microphone speaking a 440 Hz tone in real time, 10 ms at a time, until the thread goes.
  static std::jthread speak_tone(std::function<void(const mediaroom::AudioFrame&)> push) {
    // Destroying the returned thread, or assigning an empty one to it, asks it to stop and joins
    // it. `push` runs on that thread, so whatever it captures by reference must outlive it.
    return std::jthread([push = std::move(push)](std::stop_token stop) {
      // Kept outside the loop so that one phase variable serves all frames of the tone.
      float phase = 0;
      auto next = std::chrono::steady_clock::now();
      while (!stop.stop_requested()) {
        // The second argument is the phase step per sample in radians: 440 × 2π / 48000 is about
        // 0.0576, so one period lasts about 109 samples.
        const auto frame = test_tone_frame(phase, 440.0F * 6.2831855F / 48000.0F);
        push({.samples = {frame.begin(), frame.end()}, .channels = 1});
        // Deadlines follow from the previous deadline, not from the current time, so the time
        // spent in `push` does not add up to a slower tone. A thread that fell behind sends its
        // late frames without sleeping until it has caught up.
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
  }

  // True when enough frames came, the measured pitch is within a twentieth of `hz`, and the sound
  // is loud enough. For 440 the margin is 22 Hz and for 1000 it is 50 Hz, so the two tones used
  // here cannot be taken for each other. The frame count is a running total: to show that sound
  // comes again after a break, a test must also compare it with an earlier reading.
  static bool hears(const VoiceSession& call, std::int64_t hz) {
    const auto& counters = call.counters();
    return counters.frames_rx.load() > 100 && std::abs(counters.freq_rx.load() - hz) <= hz / 20 &&
           counters.rms.load() > 150;
  }

  // The next event of the call of that kind, waiting up to `limit` of real time for each.
  static std::optional<VoiceEvent> next_event(CallDevice& owner, rt::BroadcastReceiver<VoiceEvent>& events,
                                              VoiceEvent::Kind kind,
                                              std::chrono::milliseconds limit = mediaserver::kPatience) {
    for (;;) {
      // The real clock is used even if the call runs on a virtual one, so the wait ends without
      // anybody advancing time. Events of other kinds are taken from the receiver and dropped, so
      // a later call with the same receiver cannot find them. Each one dropped also starts the
      // limit afresh.
      auto got = owner.run(rt::with_timeout(rt::real_clock(), limit, events.receive(), "no event"));
      if (!got) {
        return std::nullopt;
      }
      auto* value = std::get_if<VoiceEvent>(&*got);
      if (value && value->kind == kind) {
        return *value;
      }
    }
  }

  // Members are destroyed in reverse order of declaration: devices first, then the HTTP client,
  // the pool whose executor it uses, the media server and last the homeserver. Keep users below
  // what they use.
  homeserver::Server server_;
  std::unique_ptr<mediaserver::MediaServer> media_;
  boost::asio::thread_pool pool_{4};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<CallDevice>> devices_;
};

// The members speak at different pitches, so each must be measured hearing the other's tone and
// not its own. The test then goes on with the same call through its statistics, its membership
// state and an orderly leave.
TEST_F(VoiceCallTest, TwoMembersHearEachOtherThroughEncryptedFrames) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});

  std::vector<std::string> phases;
  std::mutex phases_mutex;
  // The callback writes to locals of this test and takes a lock, as it may run on a thread other
  // than the test's.
  auto ann_call = ann.join(room, ToneAudio{440}, [&](std::string_view phase) {
    std::lock_guard lock(phases_mutex);
    phases.emplace_back(phase);
  });
  ASSERT_TRUE(ann_call);
  // Compares the whole list, so a phase that is missing, repeated or out of order fails.
  EXPECT_EQ(phases, (std::vector<std::string>{"token", "connect", "keys", "audio", "ready"}));
  EXPECT_EQ(ann_call->sfu_url(), media_->url());
  auto bob_call = bob.join(room, ToneAudio{1000});
  ASSERT_TRUE(bob_call);

  EXPECT_TRUE(eventually([&] { return hears(*ann_call, 1000) && hears(*bob_call, 440); }))
      << "ann hears " << ann_call->counters().freq_rx.load() << " Hz at " << ann_call->counters().rms.load()
      << ", bob hears " << bob_call->counters().freq_rx.load() << " Hz at "
      << bob_call->counters().rms.load();
  // The two sides are added together, so one good event on either side is enough.
  EXPECT_GT(ann_call->counters().e2ee_ok_events.load() + bob_call->counters().e2ee_ok_events.load(), 0u);
  // Each has the other's key from the room, as an encrypted event.
  EXPECT_TRUE(ann.known_keys().contains(bob.identity()));
  EXPECT_TRUE(bob.known_keys().contains(ann.identity()));

  // The call's figures: what was carried, the codec, and the round trip once the other end reported it.
  state::CallStats stats;
  // The round trip needs a report from the other end, so the figures are collected anew at each
  // try. `stats` keeps the last collection, which is the one the checks below read.
  EXPECT_TRUE(eventually([&] {
    stats = ann.run(ann_call->collect_call_diagnostics());
    return stats.rtt_now_ms > 0;
  }));
  EXPECT_GT(stats.bytes_sent, 0u);
  EXPECT_GT(stats.bytes_received, 0u);
  EXPECT_GT(stats.audio_playout.packets_received, 0u);
  EXPECT_FALSE(stats.audio_codecs.empty());
  // Each codec as negotiated; what is sent, at the rate its encoder aims at.
  std::set<std::string> directions;
  for (const auto& codec : stats.audio_codecs) {
    SCOPED_TRACE(codec.direction + " " + codec.mime + " " + codec.fmtp);
    directions.insert(codec.direction);
    EXPECT_EQ(codec.clock_rate, 48000u);
    EXPECT_EQ(codec.channels, 2u);
    // A target bitrate must be there for a sent codec and absent for a received one; either
    // mismatch fails.
    EXPECT_EQ(codec.target_bitrate.has_value(), codec.direction == "send");
    if (codec.target_bitrate) {
      EXPECT_GT(*codec.target_bitrate, 0.0);
      // The parameters our encoder gives, without the payload type an SDP line starts with; what the
      // server sends has none.
      EXPECT_NE(codec.fmtp.find("sprop-maxcapturerate=48000"), std::string::npos);
      EXPECT_FALSE(codec.fmtp.starts_with("111"));
    }
  }
  EXPECT_EQ(directions, (std::set<std::string>{"send", "receive"}));
  // The loop above may have collected several times by now, and still one history entry is
  // expected.
  EXPECT_EQ(stats.history.size(), 1u);
  // Straight to the media server over UDP, on loopback.
  EXPECT_EQ(stats.route, "udp");
  EXPECT_EQ(stats.network, "loopback");
  // On a direct route both relay fields must be absent, not merely empty.
  EXPECT_EQ(stats.relay_proto, std::nullopt);
  EXPECT_EQ(stats.relay_host, std::nullopt);
  const auto report = net_report(stats, ann_call->sfu_url());
  EXPECT_EQ(report.sfu, media_->url());
  EXPECT_EQ(report.route, "udp");
  EXPECT_EQ(report.network, "loopback");

  // Both are members of the call, each with a delayed leave.
  EXPECT_TRUE(eventually([&] { return ann_call->delayed_leave_id() && bob_call->delayed_leave_id(); }));
  // The state key is made of user and device, so this finds the membership of this one device of
  // Ann's.
  auto membership = state_of(room, call_member_state_key(ann.user_id(), ann.device_id()));
  ASSERT_TRUE(membership);
  auto member = parse_call_member(*membership, 0);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->device_id, ann.device_id());

  auto left = ann.run(ann_call->leave_voice());
  ann.left();
  EXPECT_TRUE(left) << left.error().chain_text();
  // Read at once, without polling: the empty membership must already be at the server when
  // `leave_voice` returns.
  auto after = state_of(room, call_member_state_key(ann.user_id(), ann.device_id()));
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["content"], json::object());
  EXPECT_EQ(ann_call->delayed_leave_id(), std::nullopt);
  // Here polling is needed, since the media server may notice the departure a little after the
  // leave has returned. Bob is the one left.
  EXPECT_TRUE(eventually([&] { return media_->participants(room).size() == 1; }));

  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
  bob.left();
}

// The same crossed tones as in the encrypted case, now with checks that the lack of encryption is
// visible: no frame counted as missing its key, no key known from the room, and the call's facts
// saying that it is not end-to-end encrypted.
TEST_F(VoiceCallTest, ACallInAnUnencryptedRoomCarriesSoundBothWaysWithoutFrameKeys) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob}, /*encrypted=*/false);
  auto ann_call = ann.join(room, ToneAudio{440});
  ASSERT_TRUE(ann_call);
  auto bob_call = bob.join(room, ToneAudio{1000});
  ASSERT_TRUE(bob_call);
  EXPECT_TRUE(eventually([&] { return hears(*ann_call, 1000) && hears(*bob_call, 440); }))
      << "ann hears " << ann_call->counters().freq_rx.load() << " Hz, bob hears "
      << bob_call->counters().freq_rx.load() << " Hz";
  // Frames that come in clear must not be counted as frames whose key is missing, on either side.
  EXPECT_EQ(ann_call->counters().missing_key.load() + bob_call->counters().missing_key.load(), 0u);
  EXPECT_FALSE(ann_call->call_facts().stats.e2ee_enabled) << "the call says what is true";
  EXPECT_TRUE(ann.known_keys().empty()) << "no key went into a room that would carry it in clear";
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  ann.left();
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
  bob.left();
}

// The web client names itself by an attribute of its participant, set in its join token.
TEST_F(VoiceCallTest, AWebClientMarkedByItsAttributeMayReceiveOnlyTheMicrophone) {
  auto& ann = device("ann");
  const std::string room = voice_room(ann, {}, /*encrypted=*/false);
  auto ann_call = ann.join(room, ToneAudio{440});
  ASSERT_TRUE(ann_call);
  // Published before the guest comes, so the camera is already there when the call decides what
  // the guest may receive. No picture is pushed, as the test looks at permissions and not at
  // video.
  auto camera = ann_call->room()->publish_video(
      {.name = "camera", .source = mediaroom::TrackSource::camera, .width = 320, .height = 240});
  ASSERT_TRUE(camera) << camera.error().chain_text();
  const std::string camera_sid = (*camera)->sid();
  // The room name is taken from Ann's own connection, so the guest lands in the same media room.
  // The attribute is part of the token, so the guest is marked from its first moment there.
  const auto token =
      mediaserver::mint_access_token("brelk-dev", kSecret,
                                     {.identity = "web-guest",
                                      .name = "web-guest",
                                      .room = ann_call->room()->room_name(),
                                      .metadata = R"({"client": "web"})",
                                      .attributes = {{"zorv.client", "web"}}},
                                     std::chrono::system_clock::now(), std::chrono::seconds(600));
  // Its arrival makes the call send what each participant may receive.
  auto web = mediaroom::connect_room(media_->url(), token, {.loopback_only = true});
  ASSERT_TRUE(web) << web.error().chain_text();
  // An empty optional means that the server has not spoken yet, which the checks below keep apart
  // from a refusal.
  std::optional<bool> camera_allowed;
  std::optional<bool> microphone_allowed;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The loop ends with the camera's answer, so the microphone's must have come before it, or the
  // assertion on `microphone_allowed` fails.
  while (!camera_allowed && std::chrono::steady_clock::now() < deadline) {
    auto next = (*web)->next_event(100ms);
    auto* changed = next ? std::get_if<mediaroom::event::SubscriptionPermissionChanged>(&*next) : nullptr;
    // A null `changed` is either 100 ms without an event or an event of another type; both go back
    // to the deadline check. What passes is about Ann's tracks: the camera is known by its sid and
    // any other sid is taken for the microphone.
    if (changed == nullptr || changed->participant_identity != ann.identity()) {
      continue;
    }
    (changed->track_sid == camera_sid ? camera_allowed : microphone_allowed) = changed->allowed;
  }
  ASSERT_TRUE(camera_allowed) << "the server never said whether the camera may be received";
  EXPECT_FALSE(*camera_allowed);
  ASSERT_TRUE(microphone_allowed);
  EXPECT_TRUE(*microphone_allowed);
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  ann.left();
}

// A web client that sets its attribute only after joining is sent the microphone only from then on.
TEST_F(VoiceCallTest, AWebClientMarkedAfterJoiningIsNoLongerSentTheCamera) {
  auto& ann = device("ann");
  const std::string room = voice_room(ann, {}, /*encrypted=*/false);
  auto ann_call = ann.join(room, ToneAudio{440});
  ASSERT_TRUE(ann_call);
  auto camera = ann_call->room()->publish_video(
      {.name = "camera", .source = mediaroom::TrackSource::camera, .width = 320, .height = 240});
  ASSERT_TRUE(camera) << camera.error().chain_text();
  const std::string camera_sid = (*camera)->sid();
  // No attribute is set this time, so the guest joins unmarked. The token instead lets it change
  // its own metadata, which the mark sent further down depends on.
  const auto token =
      mediaserver::mint_access_token("brelk-dev", kSecret,
                                     {.identity = "web-guest",
                                      .name = "web-guest",
                                      .room = ann_call->room()->room_name(),
                                      .can_update_own_metadata = true},
                                     std::chrono::system_clock::now(), std::chrono::seconds(600));
  mediaserver::SignalOnlyClient signalling;
  auto web = signalling.connect(media_->url(), {.token = token});
  ASSERT_TRUE(web.has_value()) << web.error().chain_text();
  // Whether the server tells the guest that the camera may (or may not) be received; it may say so
  // more than once.
  const auto camera_told = [&](bool allowed) {
    for (;;) {
      auto next =
          signalling.next(*web->client, mediaroom::wire::SignalResponse::kSubscriptionPermissionUpdate);
      if (!next) {
        return false;
      }
      const auto& update = next->subscription_permission_update();
      if (update.track_sid() == camera_sid && update.allowed() == allowed) {
        return true;
      }
    }
  };
  // Must be settled before the mark is sent. It shows that the camera was allowed at first, so the
  // refusal that follows is a change and not the starting state.
  EXPECT_TRUE(camera_told(true)) << "a client not marked as web receives the camera";

  // Sets the same attribute that the token carries in the test above, this time through a
  // signalling request on the open connection.
  mediaroom::wire::SignalRequest mark;
  (*mark.mutable_update_metadata()->mutable_attributes())["zorv.client"] = "web";
  web->client->send(mark);
  EXPECT_TRUE(camera_told(false)) << "the call never refused the camera after the guest marked itself";
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  ann.left();
}

// Checks one receiver from several sides: the stream list, the watched pictures, the video and
// voice figures in the call's facts, and the statistics line in the log. Ann sends both voice and
// video, while Bob joins without audio and only receives.
TEST_F(VoiceCallTest, TheReceivingSideMeasuresVoiceAndVideo) {
  // Made before the call starts, so that the line looked for at the end can be found among those
  // it gathered.
  route::testing::LogLines log;
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto ann_call = ann.join(room, ToneAudio{440});
  auto bob_call = bob.join(room, NoAudio{});
  ASSERT_TRUE(ann_call && bob_call);
  ASSERT_TRUE(eventually([&] { return hears(*bob_call, 440); }));

  // A camera with a lower layer of half its size: Bob asks for that one.
  auto camera = ann_call->room()->publish_video(
      {.name = "camera",
       .source = mediaroom::TrackSource::camera,
       .width = 320,
       .height = 240,
       .max_bitrate = 600'000,
       .simulcast = true,
       .simulcast_layers = {{.width = 160, .height = 120, .max_bitrate = 150'000, .max_framerate = 30}}});
  ASSERT_TRUE(camera) << camera.error().chain_text();
  const std::string sid = (*camera)->sid();
  // The thread holds its own copy of the track pointer. A picture every 33 ms gives about 30 a
  // second.
  std::jthread pictures([track = *camera](std::stop_token stop) {
    const auto picture = mediaroom::test_support::solid_picture(320, 240, 150, 90, 200);
    while (!stop.stop_requested()) {
      track->push(picture);
      std::this_thread::sleep_for(33ms);
    }
  });
  // Bob learns of the publication a little later than Ann makes it, so the list is polled until it
  // holds just this stream.
  ASSERT_TRUE(eventually([&] {
    const auto streams = bob_call->streams().streams();
    return streams.size() == 1 && streams[0].id == sid;
  }));
  // Before any picture came the stream has the size its publication announces.
  EXPECT_EQ(bob_call->call_facts().remote_streams.at(0).width, 320U);
  // Atomic because the watch's callback may count on another thread while the test reads. The
  // callback refers to this local, so the watch has to end before the test does.
  std::atomic<std::uint64_t> watched{0};
  auto watch = bob_call->streams().watch_remote(
      sid, {.max_width = 0, .fps = 30, .quality = WatchQuality::low},
      [&](std::vector<std::uint8_t>, std::uint32_t, std::uint32_t) { watched.fetch_add(1); });
  ASSERT_TRUE(watch) << watch.error().chain_text();

  // The probe counts what arrives beside the watch, and the stream shows the size that arrives.
  const auto& counters = bob_call->counters();
  // All the conditions are tested in one go, because the size can still be changing while the
  // first pictures come. A width of 160 shows that the lower layer arrives, since the full one
  // would give 320.
  EXPECT_TRUE(eventually([&] {
    const auto facts = bob_call->call_facts();
    return counters.video_frames_rx.load() > 16 && counters.video_width.load() == 160 && watched.load() > 0 &&
           facts.remote_streams.size() == 1 && facts.remote_streams[0].width == 160 &&
           facts.remote_streams[0].height == 120;
  })) << counters.video_frames_rx.load()
      << " frames, " << counters.video_width.load() << " wide, " << watched.load() << " watched";
  // The watched stream's received frame rate, of pictures sent about 30 times a second.
  EXPECT_TRUE(eventually([&] {
    const auto facts = bob_call->call_facts();
    return facts.remote_streams.size() == 1 && facts.remote_streams[0].fps >= 5;
  }));
  const auto diagnostics = bob_call->call_facts().stats;
  EXPECT_EQ(diagnostics.video_size, (std::array<std::uint64_t, 2>{160, 120}));
  ASSERT_TRUE(diagnostics.video_luma);
  // The pictures are one flat colour made with 150 as the first value. Video coding is lossy, so
  // the measured brightness may differ by up to 8.
  EXPECT_NEAR(*diagnostics.video_luma, 150.0, 8.0);
  // Ann's tone has nothing above 8 kHz.
  EXPECT_TRUE(
      eventually([&] { return bob_call->call_facts().participant_states[ann.identity()].band == 8000; }));

  // One sample of the receive statistics of Ann's voice.
  std::string mic_sid;
  // The statistics are asked for by track sid, so Ann's audio track is looked up among what Bob's
  // room lists. Her camera is in that list too, hence the check on the kind.
  for (const auto& participant : bob_call->room()->remote_participants()) {
    for (const auto& track : participant.tracks) {
      if (participant.identity == ann.identity() && track.kind == mediaroom::TrackKind::audio) {
        mic_sid = track.sid;
      }
    }
  }
  ASSERT_FALSE(mic_sid.empty());
  auto totals = std::make_shared<Locked<ReceiveTotals>>();
  // Runs to its end before the totals are read. The 3 and the 0 come back in the log line searched
  // for below, as 3 s of speech and 0 s muffled.
  bob.run(report_receive_stats(bob_call->room(), mic_sid, ann.identity(), totals, 3, 0));
  const ReceiveTotals received = totals->get();
  EXPECT_GT(received.packets_received, 100U);
  // Ann's voice was decoded here. Its packets passed the jitter buffer (20 ms deep), whose time is
  // counted; those in order leave it at once, as the player paces what it receives itself.
  EXPECT_GT(received.samples_received, 100U * 480);
  // Fatal on failure, because the average below divides by this count.
  ASSERT_GT(received.jitter_buffer_emissions, 100U);
  EXPECT_GT(received.jitter_buffer_delay_seconds, 0.0);
  // The delay is a sum over all emissions, in seconds. With 5 s in total over 1000 emissions, for
  // example, the average is 5 ms.
  const double waited_ms =
      received.jitter_buffer_delay_seconds * 1000 / static_cast<double>(received.jitter_buffer_emissions);
  EXPECT_LT(waited_ms, 20.0);
  const auto lines = log.lines();
  // Only the start of the line is matched as a whole. The loss, concealment and buffer figures
  // vary from run to run, so the checks below look just for the words between them.
  const auto line = std::ranges::find_if(lines, [&](const std::string& text) {
    return text.find("voice: from " + ann.identity() + " — speech 3 s, muffled 0 s, lost ") !=
           std::string::npos;
  });
  // Fatal on failure, because the next checks read through the iterator.
  ASSERT_NE(line, lines.end());
  EXPECT_NE(line->find(" packets, concealed "), std::string::npos) << *line;
  EXPECT_NE(line->find("%, jitter buffer "), std::string::npos) << *line;

  // Assigning an empty thread stops and joins the one pushing pictures, so none is pushed while
  // the watch is removed and the calls are left.
  pictures = {};
  bob_call->streams().unwatch(*watch);
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// A moderator's mute for everyone and its lift, as the two programs follow them: the moderator's call
// stops and takes again the member's sound, the member's microphone closes and, once the mute is lifted,
// opens again when the member turns it on. The member is heard again.
TEST_F(VoiceCallTest, AMemberMutedForEveryoneIsHeardAgainAfterTheLift) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto ann_call = ann.join(room, ToneAudio{440});
  auto bob_call = bob.join(room, ToneAudio{1000});
  ASSERT_TRUE(ann_call && bob_call);
  ASSERT_TRUE(eventually([&] { return hears(*ann_call, 1000); }));
  // Switches Ann's subscription to Bob's audio track, the listener's half of a mute for everyone.
  // The sid is looked up at each call instead of being kept.
  const auto subscribe_to_bob = [&](bool on) {
    for (const auto& participant : ann_call->room()->remote_participants()) {
      for (const auto& track : participant.tracks) {
        if (participant.identity == bob.identity() && track.kind == mediaroom::TrackKind::audio) {
          EXPECT_TRUE(ann_call->room()->set_subscribed(track.sid, on));
        }
      }
    }
  };
  const auto frames = [&] { return ann_call->counters().frames_rx.load(); };
  // Whether Bob's sound keeps coming to Ann over `span`.
  const auto arriving_over = [&](std::chrono::milliseconds span) {
    // Returns true at the first new frame and false only after the whole span passed without one,
    // so a try that ends in silence takes the full time.
    const auto before = frames();
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until && frames() == before) {
      std::this_thread::sleep_for(50ms);
    }
    return frames() != before;
  };

  // Both halves of the mute are applied, Ann's subscription and Bob's microphone. The lift below
  // undoes them in the same order.
  subscribe_to_bob(false);
  bob_call->set_muted(true);
  // Frames already on their way may still arrive, so this retries until one whole second has
  // brought none.
  ASSERT_TRUE(eventually([&] { return !arriving_over(1s); })) << "Bob's sound still reaches Ann";
  // Longer than a voice may stay away before the call rejoins for it: a muted member is not missed.
  EXPECT_FALSE(arriving_over(7s)) << "Bob's sound came back while he was muted for everyone";

  subscribe_to_bob(true);
  bob_call->set_muted(false);
  // By now the running total alone satisfies the frame count in `hears`, and pitch and level may
  // be left from before the mute. Asking for 200 frames beyond this reading shows that new sound
  // came.
  const auto lifted = frames();
  EXPECT_TRUE(eventually([&] { return frames() > lifted + 200 && hears(*ann_call, 1000); }, 30s))
      << "Ann received " << frames() - lifted << " frames of Bob after the lift";
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
}

// First lets Bob hear Ann with the right key, so the silence afterwards can be put down to the
// changed key and not to a call that never worked.
TEST_F(VoiceCallTest, AMemberWithAWrongKeyHearsNothing) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto ann_call = ann.join(room, ToneAudio{440});
  auto bob_call = bob.join(room, NoAudio{});
  ASSERT_TRUE(ann_call && bob_call);
  ASSERT_TRUE(eventually([&] { return hears(*bob_call, 440); }));

  // Ann's frames now meet a key that is not hers, and her real key cannot reach Bob again.
  bob.stop_syncing();
  bob_call->set_participant_key(ann.identity(), 0, std::array<std::uint8_t, 32>{});
  const auto& counters = bob_call->counters();
  // Either counter will do: a frame may fail to decrypt, or be counted as having no key.
  ASSERT_TRUE(eventually([&] { return counters.decrypt_errors.load() + counters.missing_key.load() > 0; }));
  std::this_thread::sleep_for(1500ms);  // one second of what arrives after the change
  const auto frames = counters.frames_rx.load();
  std::this_thread::sleep_for(1200ms);
  // Hearing nothing may show in two ways: no further frames, or frames that are almost silent. The
  // bound of 20 is far below the 150 that `hears` asks for.
  EXPECT_TRUE(counters.frames_rx.load() == frames || counters.rms.load() < 20)
      << counters.frames_rx.load() - frames << " frames at " << counters.rms.load();
  // Bob asked Ann for her key.
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// All three speak at one pitch because the counters give a single frequency for the sound
// received, and a mix of 440 and 1000 Hz would have no one right value. The participant counts and
// keys show that both others are there.
TEST_F(VoiceCallTest, ThreeMembersEachHearTheOthers) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  auto& cat = device("cat");
  const std::string room = voice_room(ann, {&bob, &cat});
  auto ann_call = ann.join(room, ToneAudio{440});
  auto bob_call = bob.join(room, ToneAudio{440});
  auto cat_call = cat.join(room, ToneAudio{440});
  ASSERT_TRUE(ann_call && bob_call && cat_call);
  // Two tones of one pitch sum to one tone of that pitch (louder or softer by their phase).
  EXPECT_TRUE(eventually([&] {
    return hears(*ann_call, 440) && hears(*bob_call, 440) && hears(*cat_call, 440) &&
           ann_call->counters().remote_participants.load() == 2 &&
           cat_call->counters().remote_participants.load() == 2;
  }));
  // In a call of three, each device must know two frame keys, one for each of the other members.
  for (auto* owner : {&ann, &bob, &cat}) {
    EXPECT_EQ(owner->known_keys().size(), 2u) << owner->user_id();
  }
  EXPECT_TRUE(cat.run(cat_call->leave_voice()));
  // Ann learns of the departure from the media server some time after Cat's leave has returned, so
  // the count is polled.
  EXPECT_TRUE(eventually([&] { return ann_call->counters().remote_participants.load() == 1; }));
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// Bob sends more than the call will keep, and Ann's lists must stop at their limits. Nobody needs
// to speak for this, so both join without audio.
TEST_F(VoiceCallTest, PeersListsAreCappedAndSoundsReported) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto ann_call = ann.join(room, NoAudio{});
  auto bob_call = bob.join(room, NoAudio{});
  ASSERT_TRUE(ann_call && bob_call);
  // Subscribed before anything is sent, so the sound cannot go by while nobody listens.
  auto events = ann_call->subscribe_events();
  // Data between members is sealed with the sender's frame key.
  ASSERT_TRUE(eventually([&] { return ann.known_keys().contains(bob.identity()); }));
  json sids = json::array();
  // All 100 sids go out in each report, more than the limit on one member's list that is checked
  // below.
  for (int i = 0; i < 100; ++i) {
    sids.push_back("s" + std::to_string(i));
  }
  auto room_of_bob = bob_call->room();
  // 20 reports with 5 names each, from b0-0 to b19-4, make 100 different black streams. The limit
  // is thus tested on what gathers over several reports, not within one.
  for (int report = 0; report < 20; ++report) {
    json black = json::array();
    for (int i = 0; i < 5; ++i) {
      black.push_back("b" + std::to_string(report) + "-" + std::to_string(i));
    }
    ASSERT_TRUE(room_of_bob->send_data(
        {.payload = json{{"sids", sids}, {"black", black}}.dump(), .topic = "zorv.watch"}));
  }
  // Sent after the reports, so its arrival is taken as the sign that they have been handled too.
  // That is why the lists below are read without polling.
  bob_call->send_sound(json{{"id", "abcdefghijklmnopqrst"}}.dump());
  auto sound = next_event(ann, events, VoiceEvent::Kind::sound);
  ASSERT_TRUE(sound);
  // The id sent has 20 letters and the first 16 arrive, from a to p. The sender is given by its
  // call identity.
  EXPECT_EQ(
      *sound,
      (VoiceEvent{.kind = VoiceEvent::Kind::sound, .text = "abcdefghijklmnop", .from = bob.identity()}));
  const auto watchers = ann_call->stream_watchers();
  ASSERT_EQ(watchers.size(), 1u);
  EXPECT_EQ(watchers.at(bob.identity()).sids.size(), kMaxWatchedSids);
  EXPECT_EQ(ann_call->black_streams().size(), kMaxBlackStreams);
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// Two parts of the membership state: a mute must show up in it, and a leave whose own write the
// server refuses must still empty it by way of the delayed leave.
TEST_F(VoiceCallTest, AMuteIsPublishedAndARefusedLeaveFiresTheDelayedOne) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto ann_call = ann.join(room, NoAudio{});
  auto bob_call = bob.join(room, NoAudio{});
  ASSERT_TRUE(ann_call && bob_call);
  const std::string key = call_member_state_key(ann.user_id(), ann.device_id());
  ann_call->set_muted(true);
  EXPECT_TRUE(eventually([&] {
    auto event = state_of(room, key);
    return event && (*event)["content"]["org.zorv.brelk"]["muted"] == true;
  }));

  // Without a registered delayed leave there would be nothing to fall back on. The id is copied
  // before the leave, since after leaving the call no longer gives one.
  ASSERT_TRUE(eventually([&] { return ann_call->delayed_leave_id().has_value(); }));
  const std::string delay_id = *ann_call->delayed_leave_id();
  // Added once the mute has been seen at the server, so that write is not the one refused.
  server_.add_fault({.path_contains = "call.member", .status = 500});
  // The leave must report success although its write was answered with 500, since the fallback
  // took the member out.
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  // The leave was refused, so the delayed leave was sent at once instead: Ann is out of the call.
  auto after = state_of(room, key);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["content"], json::object());
  const auto log = server_.request_log();
  // The request log shows how the state came to be empty: a request whose path ends in this very
  // delay id was made.
  EXPECT_NE(
      std::find_if(log.begin(), log.end(),
                   [&](const std::string& line) { return line.ends_with("delayed_events/" + delay_id); }),
      log.end());
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// A leave that comes while a membership write is held at the server: the server applies the write
// when it gets to it, so the leave must wait for its answer or it leaves the member in the call for good.
TEST_F(VoiceCallTest, ALeaveDuringAMembershipWriteComesAfterIt) {
  auto& ann = device("ann");
  const std::string room = voice_room(ann, {});
  auto ann_call = ann.join(room, NoAudio{});
  ASSERT_TRUE(ann_call);
  const std::string key = call_member_state_key(ann.user_id(), ann.device_id());
  // Lets the joining get as far as its delayed leave before the writes are counted, so that the
  // next one can be put down to the mute.
  ASSERT_TRUE(eventually([&] { return ann_call->delayed_leave_id().has_value(); }));
  auto writes = [&] {
    const auto log = server_.request_log();
    return std::ranges::count_if(log, [&](const std::string& line) {
      return line.starts_with("PUT ") && line.contains("call.member");
    });
  };
  const auto before = writes();
  // Fulfilled from the fault's callback, which refers to this local. The wait further down
  // therefore also keeps the promise alive until the callback has run.
  std::promise<void> handled;
  auto held_write_handled = handled.get_future();
  server_.add_fault({.kind = homeserver::Fault::Kind::latency,
                     .path_contains = "call.member",
                     .latency = 2s,
                     .handled = [&handled] { handled.set_value(); }});
  ann_call->set_muted(true);
  // The request is in the log while its answer is still held back for 2 s, so the leave below
  // starts in the middle of the write.
  ASSERT_TRUE(eventually([&] { return writes() > before; }));

  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  // The state is read only after the held write was handled. Read earlier, it could look empty and
  // then be filled again by the late write, and the test would pass wrongly.
  ASSERT_EQ(held_write_handled.wait_for(60s), std::future_status::ready);
  auto after = state_of(room, key);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["content"], json::object());
}

TEST_F(VoiceCallTest, WatchedStreamsAreAnnouncedAndSilentOnesReported) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  // Only Ann's call runs on this clock. It is declared before the call that gets its address and
  // so outlives that local.
  rt::VirtualClock clock;
  auto ann_call = ann.join(room, NoAudio{}, {}, &clock);
  auto bob_call = bob.join(room, NoAudio{});
  ASSERT_TRUE(ann_call && bob_call);
  // What members send each other is sealed with the sender's key, so Bob must have Ann's before
  // she announces anything.
  ASSERT_TRUE(eventually([&] { return bob.known_keys().contains(ann.identity()); }));
  // Three entries name two streams, in the order s2, s1, s2. Bob must get s1 and s2, sorted and
  // without the repeat.
  ann_call->watched_streams()->set({{1, "s2"}, {2, "s1"}, {3, "s2"}});
  // Time may move only once something sleeps on the clock. An advance made earlier would pass
  // before the announcement's wait began, and nothing would wake it.
  ASSERT_TRUE(eventually([&] { return clock.sleepers() > 0; }));
  clock.advance(15s);
  ASSERT_TRUE(eventually([&] { return bob_call->stream_watchers().contains(ann.identity()); }));
  EXPECT_EQ(bob_call->stream_watchers().at(ann.identity()).sids, (std::vector<std::string>{"s1", "s2"}));
  auto reports = ann_call->watch_reports();
  ASSERT_TRUE(reports);
  reports->send("s1");
  EXPECT_TRUE(eventually([&] { return bob_call->black_streams() == std::set<std::string>{"s1"}; }));
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// The homeserver starts to name another media server while the call cannot resume on the old one.
// The call must then end itself with the reason "network" and still accept a normal leave.
TEST_F(VoiceCallTest, ACallWhoseMediaServerMovedEndsWithNetwork) {
  auto& ann = device("ann");
  const std::string room = voice_room(ann, {});
  rt::VirtualClock clock;
  auto call = ann.join(room, NoAudio{}, {}, &clock);
  ASSERT_TRUE(call);
  auto events = call->subscribe_events();
  // The address changes before the connection is cut, so a lookup made during the reconnect
  // already gets the new one.
  server_.with_world([](homeserver::World& world) {
    world.set_media_server_url("main", "ws://127.0.0.1:9");
    return 0;
  });
  // Resuming is blocked before the signal connection is dropped; otherwise the call could recover
  // at once and never notice the move.
  media_->hold_resumes(true);
  media_->drop_signal(ann.identity());
  ASSERT_TRUE(next_event(ann, events, VoiceEvent::Kind::reconnecting));
  // The move watch goes to sleep only after the reconnect is told, so under load time may move on before
  // it sleeps: it moves on again until the watch has looked.
  std::optional<VoiceEvent> ended;
  // At most three rounds, each 5 s on the call's clock and then up to 10 s of real waiting for the
  // end.
  for (int round = 0; round < 3 && !ended; ++round) {
    clock.advance(5s);
    ended = next_event(ann, events, VoiceEvent::Kind::ended, 10s);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, (VoiceEvent{.kind = VoiceEvent::Kind::ended, .text = "network"}));
  media_->hold_resumes(false);
  EXPECT_TRUE(ann.run(call->leave_voice()));
}

// Covers a stream that goes quiet while the connection stays up. Bob's call is on a virtual clock,
// so the seconds it needs to miss a voice can pass quickly, while Ann's sound still flows in real
// time.
TEST_F(VoiceCallTest, AVoiceThatStopsArrivingIsNoticedAndTheCallJoinsAgainForIt) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto ann_call = ann.join(room, ToneAudio{440});
  ASSERT_TRUE(ann_call);
  rt::VirtualClock clock;
  auto bob_call = bob.join(room, NoAudio{}, {}, &clock);
  ASSERT_TRUE(bob_call);
  ASSERT_TRUE(eventually([&] { return hears(*bob_call, 440); }));
  auto events = bob_call->subscribe_events();
  const auto& counters = bob_call->counters();
  // One second of the call's clock, then a moment of real time for the watch to read the statistics.
  const auto second = [&] {
    clock.advance(1s);
    return next_event(bob, events, VoiceEvent::Kind::reconnecting, 300ms).has_value();
  };
  // Ten quiet rounds show that the watch does not fire on a voice that arrives, so the rejoin
  // below is due to the stall.
  for (int i = 0; i < 10; ++i) {
    ASSERT_FALSE(second()) << "a voice that arrives is left alone";
  }

  // The server keeps Bob subscribed to Ann's voice and sends him none of it.
  media_->stall_media(ann.identity(), bob.identity(), mediaserver::MediaServer::Stall::this_session);
  bool rejoined = false;
  // Up to 40 s on the call's clock. A round without a reconnect waits 300 ms, so the loop takes
  // about 12 s of real time at most.
  for (int i = 0; i < 40 && !rejoined; ++i) {
    rejoined = second();
  }
  ASSERT_TRUE(rejoined);
  ASSERT_TRUE(next_event(bob, events, VoiceEvent::Kind::reconnected));
  // Read after the reconnect was told. The counters go on from the old session, so new sound is
  // shown by 100 frames above this reading.
  const auto before = counters.frames_rx.load();
  EXPECT_TRUE(eventually([&] { return counters.frames_rx.load() > before + 100 && hears(*bob_call, 440); }))
      << counters.frames_rx.load() - before << " frames since the new session";
  EXPECT_NE(bob_call->call_facts().participant_states[ann.identity()].quality, "lost");

  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
  bob.left();
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  ann.left();
}

// Unlike the test above, the stall outlasts a rejoin, so joining again cannot help. The call must
// give up after two tries and show the member as lost.
TEST_F(VoiceCallTest, AVoiceThatStaysAwayInEverySessionShowsItsMemberLostAfterTwoRejoins) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto ann_call = ann.join(room, ToneAudio{440});
  ASSERT_TRUE(ann_call);
  rt::VirtualClock clock;
  auto bob_call = bob.join(room, NoAudio{}, {}, &clock);
  ASSERT_TRUE(bob_call);
  ASSERT_TRUE(eventually([&] { return hears(*bob_call, 440); }));
  auto events = bob_call->subscribe_events();
  const auto ann_quality = [&] { return bob_call->call_facts().participant_states[ann.identity()].quality; };

  // The events of the call over a moment of real time.
  const auto events_within = [&](std::chrono::milliseconds limit) {
    std::vector<VoiceEvent> out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto got = bob.run(rt::with_timeout(rt::real_clock(), 50ms, events.receive(), "no event"));
      if (got) {
        if (auto* value = std::get_if<VoiceEvent>(&*got)) {
          out.push_back(*value);
        }
      }
    }
    return out;
  };
  // Compares whole events, so one that has a further field set, such as a sender, is not counted.
  const auto count = [](const std::vector<VoiceEvent>& seen, VoiceEvent wanted) {
    return std::ranges::count(seen, wanted);
  };
  const VoiceEvent reconnecting{.kind = VoiceEvent::Kind::reconnecting};
  const VoiceEvent lost{.kind = VoiceEvent::Kind::quality, .text = "lost"};

  media_->stall_media(ann.identity(), bob.identity(), mediaserver::MediaServer::Stall::every_session);
  std::vector<VoiceEvent> seen;
  // Stops as soon as the member shows as lost, and after 80 s on the call's clock at the latest.
  for (int i = 0; i < 80 && ann_quality() != "lost"; ++i) {
    clock.advance(1s);
    std::ranges::copy(events_within(300ms), std::back_inserter(seen));
  }
  // One more reading, because the loop may stop on the member's state before the events that
  // belong to it have been read.
  std::ranges::copy(events_within(300ms), std::back_inserter(seen));
  EXPECT_EQ(ann_quality(), "lost");
  EXPECT_EQ(count(seen, reconnecting), 2);
  EXPECT_EQ(count(seen, lost), 1) << "the call says its connection is lost";
  // It only says so from then on.
  seen.clear();
  for (int i = 0; i < 10; ++i) {
    clock.advance(1s);
    std::ranges::copy(events_within(300ms), std::back_inserter(seen));
  }
  EXPECT_EQ(count(seen, reconnecting), 0);
  EXPECT_EQ(ann_quality(), "lost");

  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
  bob.left();
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  ann.left();
}

// Follows sound both ways through the fake engine: frames pushed into its microphone track must
// reach Bob, and Bob's voice must end up in a playback source of the engine. Leaving must then
// give back all that the call took.
TEST_F(VoiceCallTest, WithTheEngineTheMicrophoneGoesOutAndMembersArePlayed) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto engine = std::make_shared<FakeCallAudio>();
  // The device needs the engine before it joins, since the join opens the output and the
  // microphone.
  ann.use_audio(engine);
  auto ann_call = ann.join(room, EngineAudio{});
  auto bob_call = bob.join(room, ToneAudio{1000});
  ASSERT_TRUE(ann_call && bob_call);
  EXPECT_EQ(engine->outputs.load(), 1);
  EXPECT_EQ(engine->microphones.load(), 1);
  auto mic = engine->track();
  ASSERT_TRUE(mic);
  // The engine's frames: a 440 Hz tone.
  auto speaker = speak_tone([&](const mediaroom::AudioFrame& frame) { mic->push(frame); });
  EXPECT_TRUE(eventually([&] { return hears(*bob_call, 440) && hears(*ann_call, 1000); }));
  {
    // Two locks, taken from the outside in: the engine's for the list of sources, then the
    // source's own for its samples. The block releases both before the test goes on.
    std::lock_guard lock(engine->mutex);
    ASSERT_EQ(engine->sources.size(), 1u);
    std::lock_guard played(engine->sources[0]->mutex);
    EXPECT_GT(engine->sources[0]->samples.size(), 48'000u);
  }
  speaker = {};
  ann_call->set_deafened(true);
  EXPECT_TRUE(engine->deafened.load());
  EXPECT_TRUE(ann.run(bob_call->leave_voice()));
  // The flag is true for an arrival and false for a departure: Ann's own join, Bob's join, Bob's
  // leave. Ann's own leave further down adds another false.
  EXPECT_TRUE(eventually([&] { return engine->chimes_played() == std::vector<bool>{true, true, false}; }));
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_EQ(engine->microphones.load(), 0);
  // The deafening was set during the call and must not stay on the engine after it.
  EXPECT_FALSE(engine->deafened.load());
  EXPECT_FALSE(engine->track());
  EXPECT_EQ(engine->chimes_played().back(), false);
  // The output closes once the leave chime had its time.
  EXPECT_TRUE(eventually([&] { return engine->outputs.load() == 0; }));
}

TEST_F(VoiceCallTest, AnotherMembersScreenShareIsAnnouncedWithItsToneAndACameraIsNot) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto engine = std::make_shared<FakeCallAudio>();
  ann.use_audio(engine);
  auto ann_call = ann.join(room, EngineAudio{});
  auto bob_call = bob.join(room, NoAudio{});
  ASSERT_TRUE(ann_call && bob_call);
  const struct {
    const char* name;
    mediaroom::TrackSource source;
  } tracks[] = {{"camera", mediaroom::TrackSource::camera}, {"screen", mediaroom::TrackSource::screen_share}};
  // The camera goes first, so if it were announced, its tone would be expected ahead of the
  // screen's. The list compared below must hold a single tone.
  for (const auto& [name, source] : tracks) {
    auto published =
        bob_call->room()->publish_video({.name = name, .source = source, .width = 320, .height = 240});
    ASSERT_TRUE(published) << published.error().chain_text();
  }
  EXPECT_TRUE(eventually([&] { return !engine->tones_played().empty(); }));
  EXPECT_EQ(engine->tones_played(), std::vector<std::uint8_t>{8});
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
}

// The call's figures count the silence the playout inserted into each member's sound, as the member's
// playback source counts it, and nothing while it inserted none.
TEST_F(VoiceCallTest, TheFiguresCountWhatThePlayoutInserted) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto engine = std::make_shared<FakeCallAudio>();
  ann.use_audio(engine);
  auto ann_call = ann.join(room, EngineAudio{});
  auto bob_call = bob.join(room, ToneAudio{1000});
  ASSERT_TRUE(ann_call && bob_call);
  EXPECT_TRUE(eventually([&] { return hears(*ann_call, 1000); }));
  state::CallStats stats;
  EXPECT_TRUE(eventually([&] {
    stats = ann.run(ann_call->collect_call_diagnostics());
    return stats.audio_playout.packets_received > 0;
  }));
  // The zero is checked first, so the 960 read later can only come from what is stored in the
  // source.
  EXPECT_EQ(stats.audio_playout.inserted_samples, 0u);
  {
    std::lock_guard lock(engine->mutex);
    ASSERT_EQ(engine->sources.size(), 1u);
    engine->sources[0]->inserted.store(960);
  }
  stats = ann.run(ann_call->collect_call_diagnostics());
  EXPECT_EQ(stats.audio_playout.inserted_samples, 960u);
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
}

// A changed bitrate means publishing a new track in place of the old one. The test checks that one
// voice track remains, that the mute carries over, and that the engine then feeds the new track.
TEST_F(VoiceCallTest, ANewVoiceBitrateReplacesTheVoiceTrackKeepingItsMute) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto engine = std::make_shared<FakeCallAudio>();
  ann.use_audio(engine);
  auto ann_call = ann.join(room, EngineAudio{});
  auto bob_call = bob.join(room, ToneAudio{1000});
  ASSERT_TRUE(ann_call && bob_call);
  const auto voice_tracks = [&] {
    std::vector<mediaroom::TrackPublication> tracks;
    for (const auto& track : ann_call->room()->local_participant().tracks) {
      if (track.kind == mediaroom::TrackKind::audio) {
        tracks.push_back(track);
      }
    }
    return tracks;
  };
  ASSERT_EQ(voice_tracks().size(), 1u);
  // The sid is how the old track and its replacement are told apart.
  const std::string first = voice_tracks()[0].sid;
  // Muted before the change, so that there is a mute to hand over.
  ann_call->set_muted(true);

  engine->choose_bitrate(96'000);  // the bitrate it has: nothing happens
  engine->choose_bitrate(192'000);
  // The change is complete only when there is one audio track, it has a new sid, and the engine
  // holds that same track. Any of these alone could hold halfway through.
  ASSERT_TRUE(eventually([&] {
    auto tracks = voice_tracks();
    return tracks.size() == 1 && tracks[0].sid != first && engine->track() &&
           engine->track()->sid() == tracks[0].sid;
  }));
  EXPECT_TRUE(voice_tracks()[0].muted) << "the mute went over to the new track";

  // The engine's frames go into the new track: unmuted, bob hears them.
  ann_call->set_muted(false);
  // Fetched again after the replacement; a pointer taken before it would lead to the old track.
  auto mic = engine->track();
  auto speaker = speak_tone([&](const mediaroom::AudioFrame& frame) { mic->push(frame); });
  EXPECT_TRUE(eventually([&] { return hears(*bob_call, 440); }));
  speaker = {};
  EXPECT_EQ(voice_tracks().size(), 1u);
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// A microphone that cannot be opened must not fail the join: the call goes on, flags the error,
// leaves the engine without a track, and still receives Bob.
TEST_F(VoiceCallTest, WithoutAMicrophoneTheCallOnlyReceives) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto engine = std::make_shared<FakeCallAudio>();
  // Set before the join, which is when the microphone is tried.
  engine->microphone_works = false;
  ann.use_audio(engine);
  auto ann_call = ann.join(room, EngineAudio{});
  auto bob_call = bob.join(room, ToneAudio{440});
  ASSERT_TRUE(ann_call && bob_call);
  EXPECT_TRUE(ann_call->counters().mic_error.load());
  EXPECT_FALSE(engine->track());
  EXPECT_TRUE(eventually([&] { return hears(*ann_call, 440); }));
  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// The same two-way check as with the engine, but through the platform's audio devices. It also
// covers choosing devices by name: one that exists and one that does not.
TEST_F(VoiceCallTest, OnTheMediaEngineDevicesTheMicrophoneGoesOutAndMembersArePlayedThere) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto adm = std::make_shared<mediaroom::testing::FakeAdm>();
  // The order matters: the devices are selected by index, and "USB Mic" is at index 1, as checked
  // below.
  adm->mics = {"Built-in Microphone", "USB Mic"};
  ann.use_platform_audio(std::make_shared<mediaroom::PlatformAudio>(adm));
  auto ann_call = ann.join(room, PlatformAudio{.mic = "USB Mic", .speaker = "Headset"});
  auto bob_call = bob.join(room, ToneAudio{1000});
  ASSERT_TRUE(ann_call && bob_call);
  EXPECT_EQ(adm->selected_mic, 1u);
  EXPECT_FALSE(adm->selected_speaker) << "an unknown speaker leaves the default one";
  // The unknown speaker does not stop the join. It is reported as a notice that carries the name
  // asked for.
  EXPECT_EQ(
      ann_call->join_notices(),
      std::vector<records::Notice>{records::notice<records::NoticeCode::out_missing>({.name = "Headset"})});
  ASSERT_TRUE(adm->has_track());

  auto microphone = speak_tone([&](const mediaroom::AudioFrame& frame) { adm->record(frame); });
  EXPECT_TRUE(eventually([&] { return hears(*bob_call, 440) && hears(*ann_call, 1000); }));
  microphone = {};
  const auto played = adm->played_sources();
  ASSERT_EQ(played.size(), 1u);
  {
    std::lock_guard lock(played[0]->mutex);
    EXPECT_GT(played[0]->samples.size(), 48'000u) << "bob's voice is played by the devices";
  }

  EXPECT_TRUE(ann.run(ann_call->leave_voice()));
  // After the leave neither a track nor a hold may remain, although the test still has the device
  // module and Ann's device was given the platform audio made from it.
  EXPECT_FALSE(adm->has_track());
  EXPECT_EQ(adm->platform_adm_ref_count(), 0) << "the call's hold on the devices went with it";
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

// Fails the join at two stages: when the devices are acquired, and when the microphone is selected
// after that succeeded. In the second case a hold already taken has to be given back.
TEST_F(VoiceCallTest, APlatformJoinThatFailsSaysWhyAndKeepsNoHoldOnTheDevices) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  auto adm = std::make_shared<mediaroom::testing::FakeAdm>();
  ann.use_platform_audio(std::make_shared<mediaroom::PlatformAudio>(adm));

  adm->acquirable = false;
  // Runs the join task directly, so that the error itself can be compared.
  auto refused = ann.run(ann.join_task(room, PlatformAudio{}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain_text(),
            "platform audio: the media engine's audio devices could not be acquired");

  // Acquiring works again, so this join gets as far as selecting the microphone, where it is
  // refused.
  adm->acquirable = true;
  adm->refuse_selection = true;
  auto busy = ann.run(ann.join_task(room, PlatformAudio{.mic = "Built-in Microphone"}));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().chain_text(), "mic: device busy");
  EXPECT_EQ(adm->platform_adm_ref_count(), 0);
  EXPECT_FALSE(adm->has_track());
}

}  // namespace
}  // namespace brelk::voice
