// Screen shares between two members of one call, through the homeserver and media-server doubles, of
// test windows on the test display.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <atomic>
#include <thread>

#include "base/runtime/blocking.h"
#include "core/screen/share_quality.h"
#include "core/screen/share_sound.h"
#include "core/voice/share_start.h"
#include "core/voice/stream_stats.h"
#include "core/voice/test_call_device.h"
#include "platform/audio/pulse/test_support.h"
#include "platform/audio/pulse_audio.h"
#include "platform/capture/capture_platform.h"
#include "platform/capture/thread_priority.h"
#include "platform/capture/x11/test_window.h"
#include "testing/mediaserver/patience.h"

namespace brelk::voice {
namespace {

using capture::testing::TestWindow;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::CallDevice;
using testing::kEncryptedRoom;

const std::string kSecret = "share-secret";

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// What a watch delivered: the last picture's size and the colours at the middle of its two halves.
class Pictures {
 public:
  // The callback holds a token whose destructor sets the flag, so the flag turns true once the
  // last copy of the sink is gone. The token is built in place, as a temporary one would set the
  // flag at once. The callback also points at this object, so a Pictures must outlive the watch it
  // feeds; the tests declare it first.
  WatchSink sink() {
    return [this, token = std::make_shared<Closer>(closed_)](std::vector<std::uint8_t> jpeg, std::uint32_t,
                                                             std::uint32_t) { take(jpeg); };
  }
  // The check runs with the mutex held, so it sees the size and colours of one and the same
  // picture. It is tried again after each picture, and at the limit its last answer is returned.
  template <class F>
  bool wait(F done, std::chrono::milliseconds limit = mediaserver::kPatience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(*this); });
  }
  bool sink_closed() const { return closed_->load(); }

  int frames = 0;
  int width = 0, height = 0;
  Rgb left, right;

 private:
  struct Closer {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Closer() { flag->store(true); }
  };

  void take(const std::vector<std::uint8_t>& jpeg) {
    // The handle is freed on each way out, the early returns included.
    std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    int w = 0, h = 0, sub = 0, space = 0;
    // The header is read first because the buffer is sized from it. A picture that cannot be read
    // is dropped without being counted in `frames`.
    if (tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &w, &h, &sub, &space) != 0) {
      return;
    }
    // Three bytes a pixel. The pitch of 0 passed below tells the decoder to pack rows tightly,
    // which the index in `at` relies on: row y starts at y × w × 3.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    if (tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) {
      return;
    }
    auto at = [&](int x, int y) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      return Rgb{p[0], p[1], p[2]};
    };
    {
      // Decoding is done by now, so the lock covers just the handing over of the results.
      std::lock_guard lock(mutex_);
      ++frames;
      width = w;
      height = h;
      // Samples lie at a quarter and three quarters of the width. In a 640 × 360 picture that is x
      // 160 and 480 at y 180, well away from the seam at 320 where lossy coding mixes the colours.
      left = at(w / 4, h / 2);
      right = at(3 * w / 4, h / 2);
    }
    // The lock is released before the notice, so a woken waiter can take it straight away.
    changed_.notify_all();
  }

  // Shared with the token, so the flag can still be set if the token goes after this object.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Video and JPEG coding both shift colours a little, so each channel may be off by 30: a wanted
// red of 200 accepts 170 to 230.
bool near(Rgb got, Rgb want) {
  return std::abs(got.r - want.r) <= 30 && std::abs(got.g - want.g) <= 30 && std::abs(got.b - want.b) <= 30;
}

// Runs the doubles, the devices and the two sessions of a call. join_both makes Alice's device
// first and Bob's second, and the helpers and tests rely on those places: `devices_[0]` is hers
// and `devices_[1]` his.
class ShareCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in here keeps the test body from running, while TearDown still runs, so it
    // has to cope with members that were never set.
    media_ = testing::start_call_service(server_, kSecret);
    ASSERT_TRUE(media_);
    auto devices = audio::connect_pulse_audio();
    ASSERT_TRUE(devices) << devices.error().chain_text();
    audio_devices_ = std::move(*devices);
    // The program stands elsewhere, so the system sound a share carries includes the test's own players.
    screen::ProcessFacts facts = screen::system_process_facts();
    // Above the largest process id Linux gives out (4,194,304), so no running process has it.
    facts.own_pid = 0x7ffffff0;
    sound_ = std::make_unique<screen::PulseShareSound>(*audio_devices_, std::move(facts),
                                                       screen::ShareAudioSwitches{});
    // mkdtemp fills in the X's inside the string's own buffer, so it needs a writable string, and
    // it gives each test a folder of its own.
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-share-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }

  void TearDown() override {
    // A test that failed half-way leaves its calls running: their tasks end with them.
    alice_.reset();
    bob_.reset();
    testing::end_devices(devices_, pool_);
    std::error_code ignored;
    // With an error code the removal reports instead of throwing, so a leftover file does not fail
    // the test.
    std::filesystem::remove_all(folder_, ignored);
  }

  // The vector owns the devices through pointers, so a returned reference stays good when a later
  // device makes the vector grow. join_both holds Alice's while it adds Bob's.
  CallDevice& device(const std::string& name) {
    devices_.push_back(std::make_unique<CallDevice>(server_, pool_, http_, folder_, name));
    return *devices_.back();
  }

  // Makes an encrypted room with both members in it. Each device syncs once by hand before its
  // steady syncing begins, so both have caught up with the join when the room id is returned. A
  // failed creation gives an empty id.
  std::string voice_room(CallDevice& owner, CallDevice& guest) {
    auto room =
        owner.run(owner.client()->create_room(json{{"name", "voice"},
                                                   {"invite", json::array({guest.user_id()})},
                                                   {"initial_state", json::array({kEncryptedRoom})}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    EXPECT_TRUE(guest.run(guest.client()->join(*room)));
    owner.sync();
    guest.sync();
    owner.start_syncing();
    guest.start_syncing();
    return room.value_or("");
  }

  // Polls on the test's own thread every 50 ms, for conditions that tasks on other threads bring
  // about.
  template <class F>
  static bool eventually(F done, std::chrono::milliseconds limit = mediaserver::kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return done();
  }

  // Alice and Bob in one call, each with the other's frame key.
  void join_both() {
    auto& ann = device("alice");
    auto& bob = device("bob");
    const std::string room = voice_room(ann, bob);
    alice_ = ann.join(room, NoAudio{});
    bob_ = bob.join(room, NoAudio{});
    ASSERT_TRUE(alice_ && bob_);
    // Joining alone does not give a member the other's key. Both directions are awaited, because
    // without the sender's key a receiver cannot decrypt the frames.
    ASSERT_TRUE(eventually([&] { return bob.known_keys().contains(ann.identity()); }));
    ASSERT_TRUE(eventually([&] { return ann.known_keys().contains(bob.identity()); }));
  }

  screen::ShareServices services() {
    return {.platform = *platform_,
            .sound = *sound_,
            .blocking = blocking_,
            .clock = rt::real_clock(),
            .threads = threads_};
  }

  // The default of 15 frames a second is what the first test reads back as `requested_fps`.
  static screen::ShareOptions window_share(const TestWindow& window, std::uint32_t fps = 15) {
    return screen::share_options(window.id(), true, fps, std::string("test window"), std::nullopt, false,
                                 false);
  }

  // Blocks the test until the share has started or failed, so starts made through it run one after
  // the other. `ended` is given the share's sid.
  Result<std::shared_ptr<screen::ShareEntry>> start(
      screen::ShareOptions options, std::function<void(std::string)> ended = [](std::string) {}) {
    return devices_.front()->run(
        start_call_share(alice_, services(), std::move(options), pool_.get_executor(), std::move(ended)));
  }

  bool bob_lists(const std::string& sid) {
    const auto streams = bob_->streams().streams();
    return std::any_of(streams.begin(), streams.end(), [&](const auto& s) { return s.id == sid; });
  }

  // Looks for any video track, so with several shares running it turns false once the last of them
  // is unpublished.
  bool alice_publishes_video() {
    const auto own = alice_->room()->local_participant();
    return std::any_of(own.tracks.begin(), own.tracks.end(),
                       [](const auto& t) { return t.kind == mediaroom::TrackKind::video; });
  }

  // Expectations rather than assertions, so Bob still leaves when Alice's leaving fails.
  void leave_both() {
    EXPECT_TRUE(devices_[0]->run(alice_->leave_voice()));
    EXPECT_TRUE(devices_[1]->run(bob_->leave_voice()));
  }

  // Members are destroyed in reverse order, so the sessions and devices at the end go before the
  // pools and servers declared above them.
  homeserver::Server server_;
  std::unique_ptr<mediaserver::MediaServer> media_;
  boost::asio::thread_pool pool_{4};
  rt::BlockingPool blocking_{4};
  screen::ProcessThreadPriorities threads_;
  std::unique_ptr<capture::CapturePlatform> platform_ = capture::x11_capture_platform();
  std::unique_ptr<audio::AudioDevices> audio_devices_;
  std::unique_ptr<screen::PulseShareSound> sound_;
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<CallDevice>> devices_;
  std::shared_ptr<VoiceSession> alice_;
  std::shared_ptr<VoiceSession> bob_;
};

TEST_F(ShareCallTest, AWindowSharedByOneMemberIsWatchedLiveByTheOther) {
  TestWindow window(0, 0, 640, 360, "shared window");
  window.show();
  window.set_background({200, 40, 40});
  // Paints the right half blue over the red background; two different halves tell the true picture
  // from a blank or mirrored one.
  window.fill(320, 0, 320, 360, {40, 40, 200});
  join_both();

  auto share = start(window_share(window));
  ASSERT_TRUE(share) << share.error().chain_text();
  const std::string sid = (*share)->sid;
  ASSERT_FALSE(sid.empty());
  EXPECT_EQ(alice_->shares()->size(), 1u);
  EXPECT_EQ(alice_->live_source_ids(true), std::vector<std::uint64_t>{window.id()});
  EXPECT_EQ((*share)->track->content_hint(), mediaroom::ContentHint::fluid);
  // 640 wide: three layers, lowest first.
  auto before = (*share)->track->encodings();
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].rid, "q");
  EXPECT_EQ(before[2].rid, "f");
  EXPECT_EQ(before[2].max_bitrate, 1'500'000);

  // Alice's start can return before Bob's side has heard of the new track, so his list is awaited.
  // The counters in the message tell whether frames were going out at all.
  ASSERT_TRUE(eventually([&] { return bob_lists(sid); }))
      << (*share)->feed->counters().frames_sent.load() << " sent, "
      << (*share)->feed->counters().frames_repeated.load() << " repeated";
  Pictures pictures;
  // With `max_width` 0 the pictures are expected at the stream's full width of 640.
  auto watch = bob_->streams().watch_remote(sid, {.max_width = 0, .fps = 30, .quality = WatchQuality::high},
                                            pictures.sink());
  ASSERT_TRUE(watch) << watch.error().chain_text();
  EXPECT_EQ(bob_->streams().viewers(sid), 1u);
  // Bob's watch report reaches Alice: her share shows one watcher.
  EXPECT_TRUE(eventually([&] {
    // The entry is missing until Bob's report arrives, and `at` throws on a missing key, so
    // `contains` is asked first.
    const auto viewers = alice_->call_facts().viewers;
    return viewers.contains(sid) && viewers.at(sid) == 1;
  }));
  // Waits for the full width as well as the colours, so narrower pictures delivered earlier are
  // passed over instead of failing the test.
  ASSERT_TRUE(pictures.wait([](const Pictures& p) {
    return p.width == 640 && near(p.left, {200, 40, 40}) && near(p.right, {40, 40, 200});
  })) << pictures.width
      << " " << pictures.left.r << "," << pictures.left.g << "," << pictures.left.b;
  EXPECT_EQ(pictures.height, 360);
  // The encoders run on threads named after their queues, which go below normal priority soon after.
  const int normal = getpriority(PRIO_PROCESS, 0);
  EXPECT_TRUE(eventually([&] {
    const auto threads = capture::list_thread_descriptions();
    return std::any_of(threads.begin(), threads.end(), [&](const capture::ThreadRecord& thread) {
      // On Linux getpriority takes a thread's id as well and answers its nice value, where a
      // larger number means a lower priority.
      return thread.name.contains("EncoderQueue") && getpriority(PRIO_PROCESS, thread.id) > normal;
    });
  }));

  // Both ends report what the engine does with the stream; rates appear from the second report on.
  StreamStatsSamples alice_samples, bob_samples;
  auto report = devices_[0]->run(collect_stream_stats(*alice_, sid, alice_samples));
  ASSERT_TRUE(report) << report.error().chain_text();
  EXPECT_EQ(report->direction, "send");
  EXPECT_EQ(report->requested_fps, 15u);
  EXPECT_EQ(report->content, "motion");
  EXPECT_EQ(report->capture_width, 640u);
  // The layers the engine sends now, narrowest first; the top one goes to Bob.
  ASSERT_FALSE(report->layers.empty()) << records::write_text(*report);
  const auto& top = report->layers.back();
  EXPECT_EQ(top.rid, "f") << records::write_text(*report);
  EXPECT_EQ(top.width, 640u);
  EXPECT_EQ(top.codec, "video/H264");
  // A rate needs two readings. `alice_samples` keeps the first for the second call to measure
  // against, so the same object is passed both times and Bob has one of his own.
  EXPECT_FALSE(top.bitrate);
  // Gives the stream's counters time to move between the two readings.
  std::this_thread::sleep_for(300ms);
  report = devices_[0]->run(collect_stream_stats(*alice_, sid, alice_samples));
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->layers.back().bitrate) << records::write_text(*report);
  auto received = devices_[1]->run(collect_stream_stats(*bob_, sid, bob_samples));
  ASSERT_TRUE(received) << received.error().chain_text();
  EXPECT_EQ(received->direction, "receive");
  EXPECT_FALSE(received->requested_fps);
  ASSERT_EQ(received->layers.size(), 1u);
  EXPECT_EQ(received->layers[0].direction, "receive");
  EXPECT_EQ(received->layers[0].width, 640u);
  ASSERT_EQ(received->display.size(), 1u);
  // 94 goes with the high quality this watch asked for; the figure describes the pictures made for
  // the viewer, not the video that was received.
  EXPECT_EQ(received->display[0].jpeg_quality, 94);
  EXPECT_EQ(received->display[0].width, 640u);
  EXPECT_EQ(received->available_encoders, (std::vector<std::string>{"Auto", "Software", "PreEncoded"}));
  // Written for the page: a received stream's own-share figures are null.
  const auto written = records::to_value(*received);
  EXPECT_TRUE(written["requested_fps"].is_null());
  EXPECT_TRUE(written["capture_frames"].is_null());
  EXPECT_TRUE(written["layers"][0]["target_bitrate"].is_null());
  // A sid that Bob does not receive is answered with a coded error rather than an empty report.
  auto unknown = devices_[1]->run(collect_stream_stats(*bob_, "TR_none", bob_samples));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "code:no_such_stream: нет такой трансляции");

  // A lower limit and a higher rate go into every layer the sender sends at once.
  ASSERT_TRUE(screen::change_share_quality(**share, 180, 60));
  const auto after = (*share)->track->encodings();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2].max_bitrate, 2'500'000);  // 320 × 180 of motion above 30 frames a second
  EXPECT_DOUBLE_EQ(after[2].max_framerate, 60);
  // The lower layers follow from the top one. The middle layer gets half its bitrate and half its
  // rate, 1,250,000 and 30; the lowest gets an eighth of the bitrate, 2,500,000 / 8 = 312,500, and
  // a quarter of the rate, 60 / 4 = 15.
  EXPECT_EQ(after[1].max_bitrate, 1'250'000);
  EXPECT_DOUBLE_EQ(after[1].max_framerate, 30);
  EXPECT_EQ(after[0].max_bitrate, 312'500);
  EXPECT_DOUBLE_EQ(after[0].max_framerate, 15);
  EXPECT_EQ((*share)->feed->fps(), 60u);
  // The encodings above are what was asked for; the engine's own figures show that the new limit
  // has reached the running encoder.
  EXPECT_TRUE(eventually([&] {
    auto sent = alice_->room()->stats();
    return sent && std::any_of(sent->begin(), sent->end(), [&](const mediaroom::TrackStats& s) {
             return s.outbound && s.track_sid == sid && s.rid == "f" && s.target_bitrate == 2'500'000;
           });
  }));
  // New content is captured at the limited height.
  window.fill(0, 0, 320, 360, {40, 200, 40});
  EXPECT_TRUE(eventually([&] { return (*share)->feed->counters().sent_height.load() == 180; }));
  // Just the left half was repainted, so its new colour proves that a picture captured after the
  // change got through to Bob.
  EXPECT_TRUE(pictures.wait([](const Pictures& p) { return near(p.left, {40, 200, 40}); }));

  // Stopping the share ends Bob's view: his stream goes and the watch's sink closes.
  ASSERT_TRUE(devices_[0]->run(stop_call_share(alice_, sid)));
  EXPECT_EQ(alice_->shares()->size(), 0u);
  EXPECT_FALSE(alice_publishes_video());
  // Two separate effects are awaited: the stream leaves Bob's list, and the watch lets go of its
  // sink, which sets the flag.
  EXPECT_TRUE(eventually([&] { return !bob_lists(sid) && pictures.sink_closed(); }));
  leave_both();
}

TEST_F(ShareCallTest, AShareStartsAgainAfterEachStopAndAfterARejoin) {
  // Not a multiple of 8 wide: the engine's picture rows are padded where the captured ones are not.
  TestWindow window(0, 0, 646, 362, "again and again");
  window.show();
  window.set_background({160, 90, 30});
  join_both();
  // Each share is stopped while its encoders run and someone watches it.
  auto cycle = [&](int round) {
    // Each round has its own share, pictures and watch, and the watch is still open when the share
    // is stopped.
    auto share = start(window_share(window, 30));
    ASSERT_TRUE(share) << "round " << round << ": " << share.error().chain_text();
    const std::string sid = (*share)->sid;
    ASSERT_TRUE(eventually([&] { return bob_lists(sid); })) << "round " << round;
    Pictures pictures;
    auto watch = bob_->streams().watch_remote(sid, {.max_width = 0, .fps = 30, .quality = WatchQuality::high},
                                              pictures.sink());
    ASSERT_TRUE(watch) << "round " << round << ": " << watch.error().chain_text();
    ASSERT_TRUE(pictures.wait([](const Pictures& p) { return p.frames > 0; })) << "round " << round;
    // The window has one colour throughout, so one sample is enough.
    EXPECT_TRUE(near(pictures.left, {160, 90, 30})) << "round " << round;
    ASSERT_TRUE(devices_[0]->run(stop_call_share(alice_, sid))) << "round " << round;
    EXPECT_FALSE(alice_publishes_video()) << "round " << round;
    EXPECT_TRUE(eventually([&] { return !bob_lists(sid) && pictures.sink_closed(); })) << "round " << round;
  };
  // A fatal assertion inside the lambda leaves the lambda alone; the loop asks for the failure
  // itself, so it stops at the first broken round.
  for (int round = 0; round < 10 && !HasFatalFailure(); ++round) {
    cycle(round);
  }
  // Alice leaves the call while sharing and joins it again: her shares go out on a new connection.
  auto running = start(window_share(window, 30));
  ASSERT_TRUE(running) << running.error().chain_text();
  ASSERT_TRUE(eventually([&] { return bob_lists((*running)->sid); }));
  // Kept before leaving, because the old session is replaced by the new one two lines on.
  const std::string room = alice_->room_id();
  // The share is left running on purpose: ending the call has to end it too.
  ASSERT_TRUE(devices_[0]->run(alice_->leave_voice()));
  alice_ = devices_[0]->join(room, NoAudio{});
  ASSERT_TRUE(alice_);
  ASSERT_TRUE(eventually([&] { return devices_[1]->known_keys().contains(devices_[0]->identity()); }));
  // The numbering goes on from 10, so a failure message tells whether the round came before or
  // after the rejoin.
  for (int round = 10; round < 20 && !HasFatalFailure(); ++round) {
    cycle(round);
  }
  leave_both();
}

TEST_F(ShareCallTest, AWatchStartedMidStreamGetsAPictureLongBeforeTheSharesNextOwnKeyFrame) {
  TestWindow window(0, 0, 640, 360, "steady window");
  window.show();
  window.set_background({30, 160, 90});
  join_both();
  // 60 frames a second: the share's encoders make a key frame of their own every 180 frames.
  auto share = start(window_share(window, 60));
  ASSERT_TRUE(share) << share.error().chain_text();
  const std::string sid = (*share)->sid;
  ASSERT_TRUE(eventually([&] { return bob_lists(sid); }));
  const auto& counters = (*share)->feed->counters();
  // Counts repeated frames along with new ones, since the window never changes and much of what is
  // sent repeats the last picture.
  auto sent = [&] { return counters.frames_sent.load() + counters.frames_repeated.load(); };
  // Twelve frames are a fifth of a second at 60 a second: the opening key frame is behind, and the
  // next one of the share's own is some 168 frames off.
  ASSERT_TRUE(eventually([&] { return sent() >= 12; })) << "the share is well under way";

  const std::uint64_t at_watch = sent();
  Pictures pictures;
  auto watch = bob_->streams().watch_remote(sid, {.max_width = 0, .fps = 30, .quality = WatchQuality::high},
                                            pictures.sink());
  ASSERT_TRUE(watch) << watch.error().chain_text();
  ASSERT_TRUE(pictures.wait([](const Pictures& p) { return p.frames > 0; }));
  // Thirty frames are half a second. A watcher left to wait for the next key frame at frame 180
  // would go far past that, so passing means one was made for the watcher.
  EXPECT_LT(sent() - at_watch, 30U) << "frames the share sent before the watcher's first picture";
  EXPECT_TRUE(near(pictures.left, {30, 160, 90}));
  leave_both();
}

TEST_F(ShareCallTest, FourSharesAtMostEvenWhenStartedTogether) {
  TestWindow window(0, 0, 320, 240, "many shares");
  window.show();
  window.set_background({90, 160, 90});
  join_both();
  std::vector<std::future<Result<std::shared_ptr<screen::ShareEntry>>>> starts;
  for (int i = 0; i < 6; ++i) {
    // Spawned straight onto the pool instead of through `start`, which waits for each share and
    // would leave no two starts running together.
    starts.push_back(boost::asio::co_spawn(
        pool_,
        start_call_share(alice_, services(), window_share(window), pool_.get_executor(), [](std::string) {}),
        boost::asio::use_future));
  }
  std::set<std::string> sids;
  int refused = 0;
  // Which two of the six are refused depends on timing, so the loop sorts the answers and counts
  // them without expecting an order.
  for (auto& started : starts) {
    auto result = started.get();
    if (result) {
      sids.insert((*result)->sid);
    } else {
      // Searching backwards from position 0 can match at the very beginning alone, so this asks
      // whether the text starts with the code.
      EXPECT_EQ(result.error().chain_text().rfind("code:share_limit:", 0), 0u) << result.error().chain_text();
      EXPECT_NE(result.error().chain_text().find("4"), std::string::npos);
      ++refused;
    }
  }
  EXPECT_EQ(sids.size(), 4u);  // each start answers its own share
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(alice_->shares()->size(), 4u);
  leave_both();
  // Leaving the call empties the list; none of the four shares was stopped by hand.
  EXPECT_EQ(alice_->shares()->size(), 0u);
}

TEST_F(ShareCallTest, AShareThatFinishesStartingAfterTheCallEndedIsStopped) {
  TestWindow window(0, 0, 320, 240, "late share");
  window.show();
  window.set_background({30, 30, 30});
  join_both();
  // The start's blocking work waits behind a gate until the call has ended.
  rt::BlockingPool gated{1};
  std::promise<void> gate;
  // The pool has a single thread and it sits in this wait, so the blocking work of the start
  // queues behind it. The future is shared because that makes the handler copyable.
  boost::asio::post(gated.executor(), [opened = gate.get_future().share()] { opened.wait(); });
  auto late = services();
  // The same services but for the gated pool, so nothing else about the start differs.
  screen::ShareServices held{.platform = late.platform,
                             .sound = late.sound,
                             .blocking = gated,
                             .clock = late.clock,
                             .threads = late.threads};
  // Spawned without waiting: `start` would block this thread, which is the one that has to open
  // the gate.
  auto started = boost::asio::co_spawn(
      pool_, start_call_share(alice_, held, window_share(window), pool_.get_executor(), [](std::string) {}),
      boost::asio::use_future);
  // The whole leaving is over before the gate opens, so the start is certain to finish against an
  // ended call.
  EXPECT_TRUE(devices_[0]->run(alice_->leave_voice()));
  gate.set_value();
  // Refused at its publishing into the ended call's room, or at its joining the closed list: never added
  // to the ended call, and nothing of it left running or published.
  auto result = started.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(alice_->shares()->size(), 0u);
  EXPECT_TRUE(alice_->shares()->closed());
  EXPECT_FALSE(alice_publishes_video());
  // Alice has left already, so Bob leaves on his own instead of through `leave_both`.
  EXPECT_TRUE(devices_[1]->run(bob_->leave_voice()));
}

TEST_F(ShareCallTest, AShareWhoseWindowClosedIsReportedAsEnded) {
  auto window = std::make_unique<TestWindow>(0, 0, 320, 240, "closing window");
  window->show();
  window->set_background({120, 120, 30});
  join_both();
  std::promise<std::string> ended;
  auto future = ended.get_future();
  // A promise throws when it is set twice, so a second report of the end is swallowed. The once
  // flag is held by pointer because std::function needs a copyable callable and the flag cannot be
  // copied.
  auto share =
      start(window_share(*window), [&ended, once = std::make_shared<std::once_flag>()](std::string sid) {
        std::call_once(*once, [&] { ended.set_value(std::move(sid)); });
      });
  ASSERT_TRUE(share) << share.error().chain_text();
  window->destroy();
  // Bounded, so a report that never comes fails the test instead of hanging it in `get`.
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(future.get(), (*share)->sid);
  // Stopping by sid still succeeds after the share has reported its end.
  EXPECT_TRUE(devices_[0]->run(stop_call_share(alice_, (*share)->sid)));
  leave_both();
}

TEST_F(ShareCallTest, TheSoundOfAShareReachesTheOtherMember) {
  TestWindow window(0, 0, 320, 240, "screen with sound");
  window.show();
  window.set_background({60, 60, 160});
  // Plays the 400 Hz tone that Bob's side is later measured for; a positive process id shows that
  // the player started.
  audio::testing::TonePlayer player("brelk_null", 400);
  ASSERT_GT(player.pid(), 0);
  join_both();
  // The whole screen, with everything the system plays but the program itself.
  auto share = start(screen::share_options(std::nullopt, false, 10, std::nullopt, std::nullopt, true, true));
  ASSERT_TRUE(share) << share.error().chain_text();
  {
    // The share's sound and its error are read under the share's mutex. The inner block releases
    // it before the long waits below.
    std::lock_guard lock((*share)->mutex);
    // A share can start although its sound did not, with the reason kept in `audio_error`, so the
    // sound is checked apart from the start.
    ASSERT_TRUE((*share)->sound.has_value()) << (*share)->audio_error.value_or("");
    EXPECT_EQ((*share)->sound->scope, "all");
    EXPECT_EQ((*share)->sound->track->sid().empty(), false);
  }
  const auto& heard = bob_->counters();
  // Both tests are needed: the frequency, within 20 Hz of 400, shows that it is the player's tone,
  // and the loudness that it is more than faint noise.
  EXPECT_TRUE(eventually([&] {
    return std::abs(heard.stream_freq_rx.load() - 400) <= 20 && heard.stream_rms.load() > 150;
  })) << heard.stream_freq_rx.load()
      << " Hz, rms " << heard.stream_rms.load() << ", frames " << heard.stream_frames_rx.load() << ", sent "
      << [&] {
           // Worked out only when the expectation fails. The bytes of sent audio tell whether the
           // sound was lost before or after leaving Alice.
           std::uint64_t bytes = 0;
           if (auto sent = alice_->room()->stats()) {
             for (const auto& s : *sent) {
               if (s.outbound && s.kind == mediaroom::TrackKind::audio) {
                 bytes += s.bytes;
               }
             }
           }
           return bytes;
         }();
  // Muting the stream's sound stops its transfer: the server sends it no more and its stream goes.
  // Unmuted, it is received again.
  const std::string sound_sid = [&] {
    std::lock_guard lock((*share)->mutex);
    return (*share)->sound->track->sid();
  }();
  // Shows that the sound is being received now, so that its absence after the mute means
  // something.
  ASSERT_TRUE(bob_->room()->remote_audio(sound_sid));
  // The volume is set by the sid of the share, while the track that goes is the sound's, which has
  // a sid of its own.
  bob_->set_stream_volume((*share)->sid, 100, true);
  EXPECT_TRUE(eventually([&] { return !bob_->room()->remote_audio(sound_sid); }));
  const std::uint64_t frames_when_muted = heard.stream_frames_rx.load();
  bob_->set_stream_volume((*share)->sid, 100, false);
  // More than 100 further frames rule out a few that were still on their way, and the frequency
  // shows that the tone itself is back.
  EXPECT_TRUE(eventually([&] {
    return bob_->room()->remote_audio(sound_sid) && heard.stream_frames_rx.load() > frames_when_muted + 100 &&
           std::abs(heard.stream_freq_rx.load() - 400) <= 20;
  })) << heard.stream_frames_rx.load() - frames_when_muted
      << " frames since the mute";

  // Switched off, the sound's track leaves the call.
  ASSERT_TRUE(devices_[0]->run(screen::set_share_sound(*share, alice_->room(), *sound_, false)));
  const auto own = alice_->room()->local_participant();
  EXPECT_TRUE(std::none_of(own.tracks.begin(), own.tracks.end(), [](const auto& t) {
    return t.source == mediaroom::TrackSource::screen_share_audio;
  }));
  leave_both();
}

}  // namespace
}  // namespace brelk::voice
