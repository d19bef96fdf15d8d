// The camera commands through the command table: the test camera in a call through the homeserver double
// and the media-server double on loopback, previews per window, and the device errors of scripted V4L2
// cameras.

#include "app/camera/camera_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/commands/args.h"
#include "app/commands/mailbox_sink.h"
#include "app/commands/test_call_fixture.h"
#include "base/env/env.h"
#include "base/text/json_read.h"
#include "core/state/test_session_host.h"
#include "core/voice/call_member.h"
#include "core/voice/test_call_device.h"
#include "platform/camera/fake_v4l2.h"
#include "platform/mediaroom/test_support/picture.h"
#include "testing/mediaserver/patience.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using nlohmann::json;
using namespace std::chrono_literals;
using camera::testing::FakeCamera;
using camera::testing::FakeFrame;
using camera::testing::FakeV4l2;
using voice::testing::CallDevice;
using voice::testing::kEncryptedRoom;

const std::string kSecret = "call-secret";

// What the program shows outward: notices and publishes.
class Outside final : public state::testing::QuietNeighbours {
 public:
  void emit(std::string_view event, const json& payload) override {
    // Commands and watchers emit from other threads while the test thread reads, so both sides
    // take the mutex.
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), payload);
  }
  rt::Task<void> publish() override {
    ++publishes;
    co_return;
  }
  // Returns copies of the payloads, so the caller can look at them after the lock is released.
  std::vector<json> notices() {
    std::lock_guard lock(mutex);
    std::vector<json> out;
    for (const auto& [name, payload] : events) {
      if (name == "brelk://notice") {
        out.push_back(payload);
      }
    }
    return out;
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, json>> events;
  std::atomic<int> publishes{0};
};

// Every four bytes, Y U Y V, cover two pixels, hence half as many groups as pixels: 640x480 gives
// 153600 groups or 614400 bytes. Chroma of 128 is neutral, so the picture is an even grey.
FakeFrame yuyv_frame(std::uint32_t width, std::uint32_t height, std::uint8_t luma) {
  FakeFrame frame;
  for (std::size_t i = 0; i < std::size_t{width} * height / 2; ++i) {
    frame.bytes.insert(frame.bytes.end(), {luma, 128, luma, 128});
  }
  return frame;
}

// Asks every 20 ms until the deadline and once more after it, so a condition that came true during
// the last sleep still counts.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = mediaserver::kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// Mean of a rectangle of one plane of a picture.
double mean_of(const mediaroom::VideoFrame& frame, int plane, int x0, int y0, int w, int h) {
  const int luma = frame.width * frame.height;
  const int stride = plane == 0 ? frame.width : frame.width / 2;
  // I420 holds the whole Y plane, then U and V at a quarter of its size each. For 1280x720, U
  // starts at byte 921600 and V at 1152000. The rectangle is given in the plane's own pixels, so
  // chroma coordinates are half the luma ones.
  const int offset = plane == 0 ? 0 : plane == 1 ? luma : luma + luma / 4;
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      sum += frame.i420[static_cast<std::size_t>(offset + y * stride + x)];
    }
  }
  return sum / (w * h);
}

class CameraCommandsTest : public commands::testing::CallCommandsFixture {
 protected:
  void SetUp() override {
    make_folder("brelk-camera");
    // The tests call the commands by name through this table, so a failed binding ends the test
    // here.
    ASSERT_TRUE(commands_.bind(table_));
  }

  CallDevice& device(const std::string& name) {
    // The call service starts with the first device, so tests that ask for none run without it.
    // Devices are held by pointer, which keeps the returned references valid as more are added.
    if (!media_) {
      media_ = voice::testing::start_call_service(server_, kSecret);
    }
    devices_.push_back(std::make_unique<CallDevice>(server_, pool_, http_, folder_, name));
    return *devices_.back();
  }

  // Creates an encrypted room as the owner and lets the guests join it. Everyone syncs once by
  // hand after the last join and only then goes on in the background, so the devices have caught
  // up with the membership before a call begins.
  std::string voice_room(CallDevice& owner, const std::vector<CallDevice*>& guests) {
    json invites = json::array();
    for (auto* guest : guests) {
      invites.push_back(guest->user_id());
    }
    auto room = owner.run(owner.client()->create_room(
        json{{"name", "voice"}, {"invite", invites}, {"initial_state", json::array({kEncryptedRoom})}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    for (auto* guest : guests) {
      EXPECT_TRUE(guest->run(guest->client()->join(*room)));
    }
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

  // The member whose commands run here joins the call.
  void join_call(CallDevice& member, const std::string& room) {
    call_ = member.join(room, voice::NoAudio{});
    ASSERT_TRUE(call_);
    // This puts the call where the commands look for their session; until then they answer "not in
    // voice".
    set_voice(call_);
  }

  // Null once the table no longer knows the mailbox, which the tests take as the sign that a
  // preview has ended.
  std::shared_ptr<commands::FrameMailbox> mailbox(const json& preview) {
    return mailboxes_.find(preview["mailbox"].get<std::uint64_t>());
  }

  // The order of these members matters: access_ is built from v4l2_, cameras_ from access_, and
  // commands_ refers to the ones before it. Being last, commands_ is destroyed first, so its
  // watchers are aborted while what they use still exists.
  std::shared_ptr<FakeV4l2> v4l2_ = std::make_shared<FakeV4l2>();
  std::unique_ptr<camera::CameraAccess> access_ = camera::v4l2_camera_access(v4l2_);
  camera::Cameras cameras_{*access_, camera::real_camera_time()};
  rt::BlockingPool blocking_;
  CameraPreviews previews_;
  Outside outside_;
  std::mutex tones_mutex_;
  std::vector<int> tones_;
  // Labels put in here count as closed when a preview asks about its window; other labels count as
  // open.
  std::set<std::string> closed_windows_;
  CameraCommands commands_{CameraCommandDeps{
      .brelk = brelk_,
      .publisher = outside_,
      .shell = outside_,
      .cameras = cameras_,
      .camera_time = camera::real_camera_time(),
      .blocking = blocking_,
      .mailboxes = mailboxes_,
      .previews = previews_,
      .tone =
          [this](std::uint8_t tone) {
            std::lock_guard lock(tones_mutex_);
            tones_.push_back(tone);
          },
      .window_open = [this](const commands::CallContext&, std::string label) -> rt::Task<bool> {
        co_return !closed_windows_.contains(label);
      },
      .clock = rt::real_clock(),
      .executor = pool_.get_executor(),
  }};
};

// Follows the camera from Ann's command to Bob's received picture and to the room state others
// read, then checks that turning it off undoes both.
TEST_F(CameraCommandsTest, TheTestCameraInACallReachesTheOtherMemberWithItsPattern) {
  auto& ann = device("ann");
  auto& bob = device("bob");
  const std::string room = voice_room(ann, {&bob});
  join_call(ann, room);
  auto bob_call = bob.join(room, voice::NoAudio{});
  ASSERT_TRUE(bob_call);

  const json on = answer("brelk_camera_on", {{"device", "test"}});
  EXPECT_EQ(on, (json{{"name", "Test camera"}, {"device", "test"}, {"width", 1280}, {"height", 720}}));
  const auto facts = call_->call_facts();
  ASSERT_TRUE(facts.camera.has_value());
  EXPECT_EQ(facts.camera->title, "Test camera");
  // The same sid names the track on Bob's side, so it links what Ann published to what Bob
  // receives.
  const std::string sid = facts.camera->id;

  // Bob sees the camera track and receives the pattern: the gradient's top rows and the square.
  std::shared_ptr<mediaroom::RemoteVideoStream> stream;
  ASSERT_TRUE(eventually([&] { return (stream = bob_call->room()->remote_video(sid)) != nullptr; }));
  // A stream nobody watches is paused at the server once the call lists it: this test reads the track
  // itself.
  ASSERT_TRUE(eventually([&] {
    const auto streams = bob_call->streams().streams();
    return std::any_of(streams.begin(), streams.end(), [&](const auto& s) { return s.id == sid; });
  }));
  ASSERT_TRUE(bob_call->room()->set_track_enabled(sid, true));
  std::optional<mediaroom::VideoFrame> picture;
  ASSERT_TRUE(eventually([&] {
    auto got = stream->next(100ms);
    // Pictures of another width are passed over, because the rectangles measured below assume
    // 1280x720.
    if (got && got->width == 1280) {
      picture = std::move(got);
    }
    return picture.has_value();
  }));
  EXPECT_EQ(picture->height, 720);
  // Rows 0..63 of the gradient: luma 40..47, U 150, V 100..103; the square never comes up there.
  EXPECT_NEAR(mean_of(*picture, 0, 0, 0, 1280, 64), 43.5, 6);
  // Chroma planes are half size both ways, so luma rows 0..63 are chroma rows 0..31 and the full
  // width is 640. V runs over 100..103, whose mean is 101.5; the tolerance of 6 leaves room for
  // coding loss.
  EXPECT_NEAR(mean_of(*picture, 1, 0, 0, 640, 32), 150, 6);
  EXPECT_NEAR(mean_of(*picture, 2, 0, 0, 640, 32), 101.5, 6);
  // Somewhere above the frame counter's bar the square shows its luma of 190 (the gradient stays below
  // 130).
  double brightest = 0;
  // The square moves, so a 48-pixel window searches for it in steps of 24, overlapping by half.
  // The last window covers rows 576 to 623, which keeps the search above the bar. A mean over 170
  // cannot come from the gradient alone.
  for (int y = 0; y + 48 <= 640; y += 24) {
    for (int x = 0; x + 48 <= 1280; x += 24) {
      brightest = std::max(brightest, mean_of(*picture, 0, x, y, 48, 48));
    }
  }
  EXPECT_GT(brightest, 170);

  // The call-member state tells the others the camera is on.
  const std::string key = voice::call_member_state_key(ann.user_id(), ann.device_id());
  // Reads the flag from the homeserver's own copy of the state, so it shows what other members
  // would get. A missing event counts as off, which lets the same check serve after the camera is
  // turned off.
  auto camera_flag = [&] {
    return server_.with_world([&](homeserver::World& world) -> bool {
      const json* event = world.state_event(room, std::string(voice::kCallMemberType), key);
      return event && json_read::is_true(*event, "content", "org.zorv.brelk", "camera");
    });
  };
  EXPECT_TRUE(eventually(camera_flag));

  EXPECT_EQ(answer("brelk_camera_off"), json());
  EXPECT_FALSE(call_->call_facts().camera.has_value());
  // The removal reaches Bob through the media server some time after Ann's answer, so this polls
  // until none of the participants he sees lists the sid.
  EXPECT_TRUE(eventually([&] {
    for (const auto& participant : bob_call->room()->remote_participants()) {
      for (const auto& track : participant.tracks) {
        if (track.sid == sid) {
          return false;
        }
      }
    }
    return true;
  }));
  EXPECT_TRUE(eventually([&] { return !camera_flag(); }));
  // No tone: this call's sound does not run through the program's engine.
  std::lock_guard lock(tones_mutex_);
  EXPECT_TRUE(tones_.empty());
  EXPECT_TRUE(bob.run(bob_call->leave_voice()));
}

TEST_F(CameraCommandsTest, OnReplacesOffIsAlwaysAnsweredAndNeitherWorksOutsideACall) {
  EXPECT_EQ(call("brelk_camera_on", {{"device", "test"}}).error().chain_text(), "not in voice");
  EXPECT_EQ(call("brelk_camera_off").error().chain_text(), "not in voice");

  v4l2_->add(0, {.name = "Webcam", .frames = {yuyv_frame(640, 480, 120)}, .repeat_last = true});
  auto& ann = device("ann");
  join_call(ann, voice_room(ann, {}));
  // A null device stands for the default, here the only scripted camera. The answer carries the
  // size it delivers.
  EXPECT_EQ(answer("brelk_camera_on", {{"device", nullptr}}),
            (json{{"name", "Webcam"}, {"device", "0"}, {"width", 640}, {"height", 480}}));
  const std::string first = call_->call_facts().camera->id;
  EXPECT_EQ(answer("brelk_camera_on", {{"device", "test"}})["device"], "test");
  const auto replaced = call_->call_facts().camera;
  ASSERT_TRUE(replaced.has_value());
  // A new sid shows that the second camera came as a track of its own, not as a new source for the
  // first one.
  EXPECT_NE(replaced->id, first);
  // The old device was closed before the new one opened.
  EXPECT_EQ(v4l2_->open_count(), 0u);
  // Counting Ann's own published tracks shows that the replaced one was taken back and did not
  // stay beside the new one.
  const auto published = call_->room()->local_participant().tracks;
  EXPECT_EQ(std::count_if(published.begin(), published.end(),
                          [](const auto& track) { return track.source == mediaroom::TrackSource::camera; }),
            1);

  EXPECT_EQ(answer("brelk_camera_off"), json());
  // The second call finds no camera to turn off and must still succeed.
  EXPECT_EQ(answer("brelk_camera_off"), json());
  EXPECT_FALSE(call_->call_facts().camera.has_value());
}

TEST_F(CameraCommandsTest, OpenErrorsReachThePageAsTheirSentences) {
  // While the guard lives, this source answers for one variable and gives nothing for the others,
  // so the result does not hang on the environment of the machine running the test.
  auto guard = env::ScopedSource([](std::string_view name) -> std::optional<std::string> {
    return name == "BRELK_FAKE_CAMERA" ? std::optional<std::string>("1") : std::nullopt;
  });
  v4l2_->add(0, {.name = "Busy Cam", .stream_error = EBUSY});
  v4l2_->add(1, {.name = "Locked Cam", .open_error = EACCES});
  // Listed twice (the list, then the start), gone when opened.
  v4l2_->add(2, {.name = "Gone Cam", .open_errors = {0, 0, ENODEV}});
  // The second camera refuses to open, so its name cannot be read and the list shows its device
  // path instead.
  EXPECT_EQ(answer("brelk_cameras"), (json{{{"id", "0"}, {"name", "Busy Cam"}},
                                           {{"id", "1"}, {"name", "/dev/video1"}},
                                           {{"id", "2"}, {"name", "Gone Cam"}},
                                           {{"id", "test"}, {"name", "Test camera"}}}));
  auto& ann = device("ann");
  join_call(ann, voice_room(ann, {}));
  struct Case {
    std::string device, sentence;
  };
  // The cases fail at different points: the first camera vanishes before its last opening, the
  // second opens but cannot stream, the third refuses to open. The third is asked for by id
  // because its scripted name does not appear in the list.
  for (const Case& c :
       {Case{"Gone Cam", "Камера отключена или не найдена"},
        Case{"Busy Cam", "Камера занята другой программой"}, Case{"1", "Windows не даёт доступ к камере"}}) {
    auto refused = call("brelk_camera_on", {{"device", c.device}});
    ASSERT_FALSE(refused);
    // Only the beginning is compared, since the chain may go on with the underlying causes.
    EXPECT_TRUE(refused.error().chain_text().starts_with(c.sentence)) << refused.error().chain_text();
    EXPECT_FALSE(call_->call_facts().camera.has_value());
  }
}

TEST_F(CameraCommandsTest, PreviewsArePerWindowAndStopOnce) {
  v4l2_->add(0, {.name = "Webcam", .frames = {yuyv_frame(640, 480, 120)}, .repeat_last = true});
  v4l2_->add(1, {.name = "Locked", .open_error = EACCES});
  const json main = answer("brelk_camera_preview", {{"device", "Webcam"}, {"maxWidth", 320}}, "main");
  EXPECT_EQ(main["id"], 1);
  // The refused device must leave nothing behind: its id is spent, but the open count below has to
  // come back to zero.
  EXPECT_FALSE(call("brelk_camera_preview", {{"device", "1"}, {"maxWidth", 320}}, "main"));
  const json popout = answer("brelk_camera_preview", {{"device", "test"}, {"maxWidth", 640}}, "stream-0");
  EXPECT_EQ(popout["id"], 3);  // the failed one used up 2

  auto picture = next_picture(main);
  ASSERT_TRUE(picture.has_value());
  // Reads a little-endian 32-bit number; the message starts with the width at byte 0 and the
  // height at byte 4. A width of 320 arrives as the bytes 64, 1, 0, 0.
  auto header = [](const commands::Bytes& message, int at) {
    return message[at] | message[at + 1] << 8 | message[at + 2] << 16 | message[at + 3] << 24;
  };
  EXPECT_EQ(header(*picture, 0), 320);
  // Scaling keeps the shape: 640x480 brought down to a width of 320 is 240 high.
  EXPECT_EQ(header(*picture, 4), 240);
  auto wide = next_picture(popout);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(header(*wide, 0), 640);

  // The pop-out closes: its preview stops, the main window's goes on.
  run(commands_.stop_window_previews("stream-0"));
  // Stopping lets go of the last holder of the sink, so the mailbox is already gone when the call
  // returns and no polling is needed.
  EXPECT_EQ(mailbox(popout), nullptr);
  ASSERT_NE(mailbox(main), nullptr);
  EXPECT_FALSE(mailbox(main)->closed());

  EXPECT_EQ(answer("brelk_camera_preview_stop", {{"id", 1}}), json());
  EXPECT_EQ(mailbox(main), nullptr);
  EXPECT_EQ(answer("brelk_camera_preview_stop", {{"id", 1}}), json());
  EXPECT_EQ(v4l2_->open_count(), 0u);

  // A window that closed while its preview started loses it at once.
  closed_windows_.insert("gone");
  // The command still answers with an id and a mailbox number, but the preview was inserted and
  // taken away again before the answer, so the number leads nowhere.
  const json late = answer("brelk_camera_preview", {{"device", "test"}, {"maxWidth", 160}}, "gone");
  EXPECT_EQ(mailbox(late), nullptr);
}

TEST_F(CameraCommandsTest, InACallPreviewsFollowTheCallsCameraAndTheCameraTakesThePreviewsDevice) {
  v4l2_->add(0, {.name = "Webcam", .frames = {yuyv_frame(640, 480, 120)}, .repeat_last = true});
  auto& ann = device("ann");
  join_call(ann, voice_room(ann, {}));
  // A call is running but its camera is off, so this preview opens the webcam itself and does not
  // tap anything.
  const json own = answer("brelk_camera_preview", {{"device", "Webcam"}, {"maxWidth", 320}});
  ASSERT_TRUE(next_picture(own).has_value());
  // The camera goes on with the device the preview held: the preview ends first.
  EXPECT_EQ(answer("brelk_camera_on", {{"device", "Webcam"}})["device"], "0");
  EXPECT_EQ(mailbox(own), nullptr);

  // Now a preview of that camera (by name, by id or the default) follows the call's capture.
  for (const json& device : {json("Webcam"), json("0"), json(nullptr)}) {
    const json follow = answer("brelk_camera_preview", {{"device", device}, {"maxWidth", 5000}});
    auto picture = next_picture(follow);
    ASSERT_TRUE(picture.has_value()) << device;
    // The 5000 asked for is held to 1920 and then to 1280 for a tap, both above the webcam's
    // width, so nothing is scaled. Two bytes are enough to read it: 128 + 2 * 256 = 640.
    EXPECT_EQ((*picture)[0] | (*picture)[1] << 8, 640);  // the watch keeps the picture's own width
    EXPECT_EQ(answer("brelk_camera_preview_stop", {{"id", follow["id"]}}), json());
    EXPECT_EQ(mailbox(follow), nullptr);
  }
  // The test camera matches neither the id "0" nor the name "Webcam" of the call's camera, so it
  // is refused although that device is free.
  auto other = call("brelk_camera_preview", {{"device", "test"}, {"maxWidth", 640}});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().code(), "camera_in_call");
  EXPECT_EQ(other.error().chain_text(),
            "code:camera_in_call: Камера уже включена в звонке — выключите её, чтобы проверить другую");
}

TEST_F(CameraCommandsTest, ACameraTurnedOnAgainEndsThePicturesOfPreviewsThatFollowedTheOldOne) {
  auto& ann = device("ann");
  join_call(ann, voice_room(ann, {}));
  answer("brelk_camera_on", {{"device", "test"}});
  // With a camera on, a null device becomes a tap on it and opens nothing.
  const json follow = answer("brelk_camera_preview", {{"device", nullptr}, {"maxWidth", 320}});
  ASSERT_TRUE(next_picture(follow).has_value());
  // The new camera replaces the old one: the preview that followed it gets no more pictures and its
  // mailbox closes, yet it stays known, so stopping it by id still works.
  answer("brelk_camera_on", {{"device", "test"}});
  EXPECT_TRUE(eventually([&] { return mailbox(follow) == nullptr || mailbox(follow)->closed(); }));
  EXPECT_EQ(answer("brelk_camera_preview_stop", {{"id", follow["id"]}}), json());
  EXPECT_EQ(answer("brelk_camera_off"), json());
}

TEST_F(CameraCommandsTest, ACameraLostInTheCallIsTurnedOffAndTheUserTold) {
  // One good picture lets the camera start. After it the reads give ENODEV, and repeat_last keeps
  // the last of these coming, so the capture cannot recover and the watcher has to act.
  std::deque<FakeFrame> frames = {yuyv_frame(640, 480, 90)};
  for (int i = 0; i < 61; ++i) {
    frames.push_back({.error = ENODEV});
  }
  v4l2_->add(0, {.name = "Flaky", .frames = frames, .repeat_last = true});
  auto& ann = device("ann");
  join_call(ann, voice_room(ann, {}));
  EXPECT_EQ(answer("brelk_camera_on", {{"device", "Flaky"}})["name"], "Flaky");
  // The watcher sleeps 500 ms between checks on the real clock, so the notice has to be waited
  // for.
  ASSERT_TRUE(eventually([&] { return !outside_.notices().empty(); }));
  EXPECT_EQ(outside_.notices().front(), (json{{"code", "camera_lost"}, {"args", {{"name", "Flaky"}}}}));
  // The watcher turns the camera off before it emits the notice, so once the notice is seen these
  // checks need no wait of their own.
  EXPECT_FALSE(call_->call_facts().camera.has_value());
  EXPECT_EQ(v4l2_->open_count(), 0u);
}

TEST(PreviewWidth, HeldBetween160And1920) {
  EXPECT_EQ(preview_width(std::nullopt), 640u);
  // Zero is a width like any other and is raised to 160; only an absent value gives 640.
  EXPECT_EQ(preview_width(0), 160u);
  EXPECT_EQ(preview_width(319.9), 319u);
  EXPECT_EQ(preview_width(5000), 1920u);
  EXPECT_EQ(preview_width(800), 800u);
  EXPECT_EQ(preview_width(-3), 160u);
}

}  // namespace
}  // namespace brelk::app
