// The share commands through the command table, in a call through the homeserver and media-server
// doubles, sharing a test window of the test display.
#include "app/screen/share_commands.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "app/commands/args.h"
#include "app/commands/test_call_fixture.h"
#include "core/camera/call_camera.h"
#include "core/state/test_session_host.h"
#include "core/voice/join.h"
#include "core/voice/test_call_audio.h"
#include "core/voice/test_call_device.h"
#include "platform/audio/pulse_audio.h"
#include "platform/camera/fake_v4l2.h"
#include "platform/camera/v4l2_camera.h"
#include "platform/capture/x11/test_window.h"

namespace brelk::app {
namespace {

using capture::testing::TestWindow;
using commands::Answer;
using commands::Args;
using nlohmann::json;
using namespace std::chrono_literals;
using voice::testing::CallDevice;

// The sound of these shares is never asked for.
class NoSound final : public screen::ShareSoundSource {
 public:
  Result<screen::ShareAudioCapture> start(const screen::AppAudioRequest&, screen::ShareAudioSink::Send,
                                          std::function<void(const std::string&)>) override {
    return fail("no sound in this test");
  }
};

// Drives the commands through the table as a page would. `join` puts a real call object into the
// state; until a test calls it, commands that need a call answer "not in voice".
class ShareCommandsTest : public commands::testing::CallCommandsFixture {
 protected:
  void SetUp() override {
    media_ = voice::testing::start_call_service(server_, "share-secret");
    ASSERT_TRUE(media_);
    make_folder("brelk-sharecmd");
    ASSERT_TRUE(commands_.bind(table_));
  }

  std::uint32_t share_count() {
    // The state is passed as a parameter, which the coroutine frame keeps, and not captured in the
    // temporary lambda. `run` hands back the count once the coroutine is done.
    return run([](state::Brelk brelk) -> rt::Task<std::uint32_t> {
      auto state = co_await brelk->lock();
      co_return state->share_count;
    }(brelk_));
  }

  // With `engine` the call's sound runs through it, so it plays the UI tones.
  void join(std::shared_ptr<voice::CallAudio> engine = nullptr) {
    devices_.push_back(std::make_unique<CallDevice>(server_, pool_, http_, folder_, "ann"));
    auto& ann = *devices_.back();
    auto room = ann.run(ann.client()->create_room(json{{"name", "voice"}}));
    ASSERT_TRUE(room);
    ann.sync();
    ann.start_syncing();
    if (engine) {
      // The engine is given to the device before the join that asks for `EngineAudio`.
      ann.use_audio(std::move(engine));
      call_ = ann.join(*room, voice::EngineAudio{});
    } else {
      call_ = ann.join(*room, voice::NoAudio{});
    }
    ASSERT_TRUE(call_);
    // From here on the commands find the call, since they look it up in the state for each
    // request.
    set_voice(call_);
  }

  // Polls 100 times with 50 ms between, so it gives up after about 5 seconds. A mailbox that is
  // gone counts as closed, just like one that still exists but is marked closed.
  bool eventually_closed(const json& watch) {
    for (int i = 0; i < 100; ++i) {
      auto mailbox = mailboxes_.find(watch["mailbox"].get<std::uint64_t>());
      if (!mailbox || mailbox->closed()) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The real X11 capture, so these tests need a display on which the test windows can be shown.
  std::unique_ptr<capture::CapturePlatform> platform_ = capture::x11_capture_platform();
  NoSound sound_;
  rt::BlockingPool blocking_;
  screen::ProcessThreadPriorities threads_;
  // The camera side uses the V4L2 code over a fake device, so no camera hardware is needed.
  std::unique_ptr<camera::CameraAccess> camera_access_ =
      camera::v4l2_camera_access(std::make_shared<camera::testing::FakeV4l2>());
  camera::Cameras cameras_{*camera_access_, camera::real_camera_time()};
  state::testing::QuietNeighbours outside_;
  std::vector<std::string> lines_;
  std::vector<std::uint8_t> tones_;
  // Guards both `lines_` and `tones_`: the commands may write them from a pool thread while the
  // test reads them.
  std::mutex lines_mutex_;
  // Declared last and so destroyed first: its destructor aborts the running tasks while the
  // platform, the pool and the mutex they refer to still exist. `window_open` answers true here,
  // so a watch that starts is kept.
  ShareCommands commands_{ShareCommandDeps{
      .brelk = brelk_,
      .publisher = outside_,
      .shell = outside_,
      .capture = *platform_,
      .sound = sound_,
      .blocking = blocking_,
      .clock = rt::real_clock(),
      .threads = threads_,
      .executor = pool_.get_executor(),
      .mailboxes = mailboxes_,
      .tone =
          [this](std::uint8_t tone) {
            std::lock_guard lock(lines_mutex_);
            tones_.push_back(tone);
          },
      .diagnostic_line =
          [this](std::string_view line) {
            std::lock_guard lock(lines_mutex_);
            lines_.emplace_back(line);
          },
      .window_open = [](const commands::CallContext&, std::string) -> rt::Task<bool> { co_return true; },
  }};
};

TEST_F(ShareCommandsTest, AShareIsStartedWatchedFromAWindowAndStoppedWithTheTraysCount) {
  // The source id is not looked at: the missing call is reported before any capture begins.
  auto outside = call("brelk_screen_start", {{"sourceId", 1}, {"window", true}, {"fps", 15}, {"title", "x"}});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().chain_text(), "not in voice");
  EXPECT_EQ(answer("brelk_screen_stop", {{"sid", nullptr}}), json()) << "stopping every share needs no call";

  TestWindow window(0, 0, 640, 360, "commanded share");
  window.show();
  window.set_background({40, 160, 40});
  join();
  const json sid = answer("brelk_screen_start", {{"sourceId", window.id()},
                                                 {"window", true},
                                                 {"fps", 15},
                                                 {"title", "test"},
                                                 {"maxHeight", nullptr},
                                                 {"text", false},
                                                 {"audio", nullptr}});
  ASSERT_TRUE(sid.is_string());
  ASSERT_EQ(call_->shares()->size(), 1u);
  EXPECT_EQ(sid, call_->shares()->entries().front()->sid);  // its own share's id
  EXPECT_EQ(share_count(), 1u);

  // The user's own share, watched from a pop-out: pictures at most 1280 wide, until the window closes.
  const json watch =
      answer("brelk_watch", {{"sid", sid}, {"quality", "high"}, {"maxWidth", 0}, {"fps", 60}}, "stream-0");
  auto picture = next_picture(watch);
  ASSERT_TRUE(picture.has_value());
  // The width is in the first two bytes, low byte first: 128 | 2 << 8 = 640. That is the window's
  // own width, since it lies below the limit of 1280.
  EXPECT_EQ((*picture)[0] | (*picture)[1] << 8, 640);
  // One entry was listed for this window, and its call is still running, so exactly one stop is
  // counted.
  EXPECT_EQ(commands_.stop_window_streams("stream-0"), 1u);
  EXPECT_TRUE(eventually_closed(watch));  // the window's closing line is the shell's to write

  auto unknown = call("brelk_screen_stop", {{"sid", "TR_unknown"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "code:no_such_stream: нет такой трансляции");
  EXPECT_EQ(answer("brelk_screen_stop", {{"sid", sid}}), json());
  EXPECT_EQ(call_->shares()->size(), 0u);
  EXPECT_EQ(share_count(), 0u);

  // Without a stream id every own share stops.
  ASSERT_TRUE(answer("brelk_screen_start",
                     {{"sourceId", window.id()}, {"window", true}, {"fps", 15}, {"title", "again"}})
                  .is_string());
  EXPECT_EQ(share_count(), 1u);
  EXPECT_EQ(answer("brelk_screen_stop", {{"sid", nullptr}}), json());
  EXPECT_EQ(call_->shares()->size(), 0u);
  EXPECT_EQ(share_count(), 0u);
  std::lock_guard lock(lines_mutex_);
  // "(1)" is the line for stopping all shares with its count; stopping by sid writes "(1 of
  // many)", so this proves the second stop took the other branch.
  EXPECT_NE(std::ranges::find(lines_, "brelk: screen share stopped (1)"), lines_.end());
}

// No stop command is sent: destroying the window must end the capture, whose callback spawns
// `end_share`. The call is joined with a sound engine because tones are played only in a call with
// local audio.
TEST_F(ShareCommandsTest, AShareWhoseWindowClosesLeavesTheCallWithTheStopTone) {
  TestWindow window(0, 0, 320, 240, "closing share");
  window.show();
  window.set_background({160, 40, 40});
  join(std::make_shared<voice::testing::FakeCallAudio>());
  ASSERT_TRUE(answer("brelk_screen_start",
                     {{"sourceId", window.id()}, {"window", true}, {"fps", 15}, {"title", "closing"}})
                  .is_string());
  EXPECT_EQ(share_count(), 1u);
  window.destroy();
  // Waits at most 400 times 50 ms, about 20 seconds, as the end is noticed on another thread.
  for (int i = 0; i < 400 && share_count() != 0; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(share_count(), 0u);
  EXPECT_EQ(call_->shares()->size(), 0u);
  std::lock_guard lock(lines_mutex_);
  // `end_share` plays its tone before it updates the count, so once the count is 0 the 5 is
  // already recorded. A second 5 would mean that the same share was ended twice.
  EXPECT_EQ(tones_, (std::vector<std::uint8_t>{4, 5}));
}

// Checks muting by whether the sound still arrives, not by a stored flag: the muted track must
// disappear from the receiver's room and come back later.
TEST_F(ShareCommandsTest, MutingAStreamsSoundStopsItsTransferUntilItIsUnmuted) {
  devices_.push_back(std::make_unique<CallDevice>(server_, pool_, http_, folder_, "ann"));
  auto& ann = *devices_.back();
  devices_.push_back(std::make_unique<CallDevice>(server_, pool_, http_, folder_, "bob"));
  auto& bob = *devices_.back();
  auto room =
      ann.run(ann.client()->create_room(json{{"name", "voice"}, {"invite", json::array({bob.user_id()})}}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(bob.run(bob.client()->join(*room)));
  ann.sync();
  bob.sync();
  ann.start_syncing();
  bob.start_syncing();
  call_ = ann.join(*room, voice::NoAudio{});
  ASSERT_TRUE(call_);
  set_voice(call_);
  auto bob_call = bob.join(*room, voice::NoAudio{});
  ASSERT_TRUE(bob_call);

  // Bob's share carries sound, sent in real time.
  auto sound = bob_call->room()->publish_audio({.name = "screen-audio:TR_share",
                                                .source = mediaroom::TrackSource::screen_share_audio,
                                                .bitrate = 128'000});
  ASSERT_TRUE(sound) << sound.error().chain_text();
  std::jthread sharer([track = *sound](std::stop_token stop) {
    float phase = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
      // A 500 Hz tone at 48000 samples a second: the phase advances by 2π · 500 / 48000, about
      // 0.065 per sample, so one wave takes 96 samples.
      const auto frame = voice::test_tone_frame(phase, 500.0F * 6.2831855F / 48000.0F);
      track->push({.samples = {frame.begin(), frame.end()}, .channels = 1});
      next += 10ms;
      // Sleeping until an absolute time keeps the 10 ms pace steady; the time spent on making a
      // frame does not add up.
      std::this_thread::sleep_until(next);
    }
  });
  // The track has a sid of its own, different from the "TR_share" in its name; the receiver's room
  // is asked by this one.
  const std::string sound_sid = (*sound)->sid();
  const auto received = [&] { return call_->room()->remote_audio(sound_sid) != nullptr; };
  const auto eventually = [](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    return done();
  };
  ASSERT_TRUE(eventually(received));

  EXPECT_EQ(answer("brelk_stream_volume", {{"sid", "TR_share"}, {"volume", 100}, {"muted", true}}), json());
  EXPECT_TRUE(eventually([&] { return !received(); })) << "the server still sends the muted sound";
  // The volume changes from 100 to 80 along with the unmuting, so the last check can tell this
  // command's value from the first one's.
  EXPECT_EQ(answer("brelk_stream_volume", {{"sid", "TR_share"}, {"volume", 80}, {"muted", false}}), json());
  EXPECT_TRUE(eventually(received)) << "the unmuted sound does not come back";
  EXPECT_EQ(call_->stream_audio().volume_of("TR_share").volume, 80u);
  // Assigning an empty `jthread` requests the stop and joins the thread, so nothing pushes into
  // the track any more when its owner leaves the call.
  sharer = {};
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

TEST_F(ShareCommandsTest, AWindowTheCaptureSessionCannotTakeIsSharedThroughTheDesktopCapturer) {
  TestWindow frame(0, 0, 640, 360, "framed share");
  frame.show();
  frame.set_background({40, 160, 40});
  // An application window inside a window manager's frame: not a top-level window.
  const std::uint64_t client = frame.add_client(20, 20, 320, 180, "framed share", {200, 40, 40});
  join();
  const json sid = answer("brelk_screen_start",
                          {{"sourceId", client}, {"window", true}, {"fps", 15}, {"title", "framed"}});
  ASSERT_TRUE(sid.is_string());
  ASSERT_EQ(call_->shares()->size(), 1u);
  const auto share = call_->shares()->entries().front();
  // No capture session and no keepalive thread, but a running screen thread: together they show
  // which of the two ways of capturing was chosen.
  EXPECT_FALSE(share->capture.has_value());
  EXPECT_FALSE(share->keepalive.joinable());
  ASSERT_TRUE(share->screen.joinable());
  // Linux thread names hold at most 15 characters and the closing null, so 16 bytes are enough.
  char name[16] = {};
  pthread_getname_np(share->screen.native_handle(), name, sizeof name);
  EXPECT_STREQ(name, "brelk-screen");

  const json watch =
      answer("brelk_watch", {{"sid", sid}, {"quality", "high"}, {"maxWidth", 0}, {"fps", 15}}, "stream-0");
  auto picture = next_picture(watch);
  ASSERT_TRUE(picture.has_value());
  // 64 | 1 << 8 = 320, with the height read the same way from bytes 4 and 5. This is the size of
  // the inner window, not the 640 by 360 of its frame.
  EXPECT_EQ((*picture)[0] | (*picture)[1] << 8, 320);
  EXPECT_EQ((*picture)[4] | (*picture)[5] << 8, 180);
  EXPECT_FALSE(share->feed->counters().capture_failed.load());

  EXPECT_EQ(answer("brelk_screen_stop", {{"sid", sid}}), json());
  // The share is still held here after leaving the call's list, so the test can see that the stop
  // left no joinable thread behind.
  EXPECT_FALSE(share->screen.joinable());
  EXPECT_EQ(call_->shares()->size(), 0u);
}

TEST_F(ShareCommandsTest, TheUsersOwnCameraIsWatchedLikeItsSharesUntilItGoes) {
  join();
  camera::CameraDeps deps{.cameras = cameras_, .blocking = blocking_, .time = camera::real_camera_time()};
  auto started = run(
      camera::start_call_camera(call_->camera_call(), deps, {.device = "test", .height = 720, .fps = 30}));
  ASSERT_TRUE(started) << started.error().chain_text();
  const std::string sid = started->camera.sid;
  ASSERT_FALSE(sid.empty());

  // At most 1280 wide like every own track; a narrower ask is kept.
  const struct {
    int max_width;
    int width;
  } cases[] = {{0, 1280}, {320, 320}};
  // A width of 0 sets no limit of its own and gives 1280; asking for 320 gives 320. Each round
  // also sees the viewer count go from 1 back to 0, so no watch is left for the next.
  for (const auto& [max_width, width] : cases) {
    const json watch = answer(
        "brelk_watch", {{"sid", sid}, {"quality", "high"}, {"maxWidth", max_width}, {"fps", 60}}, "stream-0");
    auto picture = next_picture(watch);
    ASSERT_TRUE(picture.has_value()) << max_width;
    EXPECT_EQ((*picture)[0] | (*picture)[1] << 8, width);
    EXPECT_EQ(call_->streams().viewers(sid), 1u);
    EXPECT_EQ(answer("brelk_unwatch", {{"id", watch["id"]}}, "stream-0"), json());
    EXPECT_TRUE(eventually_closed(watch));
    EXPECT_EQ(call_->streams().viewers(sid), 0u);
  }

  // The camera going ends its watch.
  const json watch =
      answer("brelk_watch", {{"sid", sid}, {"quality", "low"}, {"maxWidth", 0}, {"fps", 5}}, "stream-0");
  // A picture must arrive first; otherwise the closed mailbox below could belong to a watch that
  // never ran.
  ASSERT_TRUE(next_picture(watch).has_value());
  EXPECT_TRUE(run(camera::turn_call_camera_off(call_->camera_call())));
  EXPECT_TRUE(eventually_closed(watch));
  // Unwatching a watch that has already ended still succeeds, as a page may send it late.
  EXPECT_EQ(answer("brelk_unwatch", {{"id", watch["id"]}}, "stream-0"), json());
}

}  // namespace
}  // namespace brelk::app
