// Switching a share's sound on and off against a recording media room and a sound source the test drives.
#include "core/screen/share_sound.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <future>

#include "base/runtime/block_on.h"
#include "core/voice/test_media_room.h"

namespace brelk::voice {
namespace {

using namespace std::chrono_literals;
using testing::RecordingMediaRoom;

// A sound source whose capture runs until the test ends it; it keeps what the share gave it.
class DrivenSound final : public screen::ShareSoundSource {
 public:
  // A refused start still counts in starts, but returns before send and end are stored, so the
  // callbacks of an earlier start stay in place.
  Result<screen::ShareAudioCapture> start(const screen::AppAudioRequest&, screen::ShareAudioSink::Send given,
                                          std::function<void(const std::string&)> on_end) override {
    std::lock_guard lock(mutex);
    ++starts;
    if (refusal) {
      return fail(*refusal);
    }
    send = std::move(given);
    end = std::move(on_end);
    struct Idle final : audio::AppAudioCapture {
      void stop() override {}
      audio::AppAudioStatus status() const override { return {}; }
    };
    return screen::ShareAudioCapture{.capture = std::make_unique<Idle>(), .scope = "app"};
  }

  std::mutex mutex;
  int starts = 0;
  std::optional<std::string> refusal;
  screen::ShareAudioSink::Send send;
  std::function<void(const std::string&)> end;
};

// All 480 samples carry the same value, so a block can be recognised by its number when it comes
// out of the track.
std::vector<std::int16_t> block(std::int16_t value) {
  return std::vector<std::int16_t>(480, value);
}

class ShareSoundTest : public ::testing::Test {
 protected:
  // The entry is filled by hand, with no screen capture behind it. Its sid is what appears in the
  // room's publish requests.
  void SetUp() override {
    share_->sid = "TR_V1";
    share_->blocking = &blocking_;
  }

  // Blocks until the whole switch has finished on the pool, so a test can check the view and the
  // room's requests straight afterwards.
  Result<void> switch_sound(bool on) {
    return rt::block_on(pool_.get_executor(), screen::set_share_sound(share_, room_, source_, on), "sound");
  }
  screen::ShareSoundView view() {
    std::lock_guard lock(share_->mutex);
    return screen::share_sound_view(*share_);
  }

  // Members are destroyed in reverse order: share_ goes before blocking_, which it points to
  // without owning.
  boost::asio::thread_pool pool_{2};
  rt::BlockingPool blocking_{2};
  std::shared_ptr<RecordingMediaRoom> room_ = std::make_shared<RecordingMediaRoom>();
  DrivenSound source_;
  std::shared_ptr<screen::ShareEntry> share_ = std::make_shared<screen::ShareEntry>();
};

TEST_F(ShareSoundTest, AskingForWhatAlreadyIsChangesNothing) {
  ASSERT_TRUE(switch_sound(true));
  ASSERT_TRUE(switch_sound(true));
  EXPECT_TRUE(view().running);
  EXPECT_EQ(view().scope, "app");
  ASSERT_TRUE(switch_sound(false));
  ASSERT_TRUE(switch_sound(false));
  EXPECT_FALSE(view().running);
  EXPECT_EQ(room_->requests(), (std::vector<std::string>{"publish screen-audio:TR_V1", "unpublish TR_A1"}));
  EXPECT_EQ(source_.starts, 1);
}

TEST_F(ShareSoundTest, AFailedStartKeepsItsReasonUntilTheNextStartSucceeds) {
  // A refusal by the source reaches the caller unchanged, while a refusal by the room gains the
  // "publish screen audio: " prefix.
  const struct {
    bool refuse_publish;
    std::optional<std::string> refusal;
    std::string error;
  } cases[] = {
      {false, "звук самого Brelk нельзя передавать в трансляцию",
       "звук самого Brelk нельзя передавать в трансляцию"},
      {true, std::nullopt, "publish screen audio: not here"},
  };
  for (const auto& c : cases) {
    room_->refuse_publish = c.refuse_publish;
    source_.refusal = c.refusal;
    auto failed = switch_sound(true);
    ASSERT_FALSE(failed) << c.error;
    EXPECT_EQ(failed.error().chain_text(), c.error);
    EXPECT_EQ(view().error, c.error);
    EXPECT_FALSE(view().running);
    ASSERT_TRUE(switch_sound(false));
    EXPECT_EQ(view().error, c.error) << "switching off keeps the reason";

    // Both refusals are lifted so that this start succeeds and clears the error. The final switch
    // off matters too: with the sound still on, the next case's start would change nothing and
    // could not fail.
    room_->refuse_publish = false;
    source_.refusal.reset();
    ASSERT_TRUE(switch_sound(true));
    EXPECT_TRUE(view().running);
    EXPECT_EQ(view().error, std::nullopt);
    ASSERT_TRUE(switch_sound(false));
  }
}

TEST_F(ShareSoundTest, TheCaptureNeverWaitsForTheTrackAndAtMost64BlocksWait) {
  ASSERT_TRUE(switch_sound(true));
  auto track = room_->audio_tracks().at(0);
  track->hold(true);
  // The capture's thread: one block the feeding task takes and is held with, then 70 more.
  auto capture_thread = std::async(std::launch::async, [&] {
    std::vector<bool> taken{source_.send(block(0))};
    // Block 0 must have left the queue before the rest are sent. Otherwise it could still fill one
    // of the 64 places, and fewer than 65 blocks would be accepted.
    EXPECT_TRUE(track->wait_for_pushes(1, 10s));
    for (std::int16_t i = 1; i <= 70; ++i) {
      taken.push_back(source_.send(block(i)));
    }
    return taken;
  });
  // The hold is lifted before the assertion because the future from std::async waits for its
  // thread when destroyed. If send did block, leaving the test with the track still held would
  // hang it instead of failing it.
  const bool returned = capture_thread.wait_for(10s) == std::future_status::ready;
  track->hold(false);
  ASSERT_TRUE(returned) << "the capture's thread waited for the track";
  const std::vector<bool> taken = capture_thread.get();
  // Of 71 blocks sent, one is held in the track and 64 wait, which makes 65 accepted. The other
  // six, numbers 65 to 70, are refused: a full queue turns away the newest block and drops no
  // older one.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 65);
  EXPECT_EQ(std::vector<bool>(taken.begin() + 65, taken.end()), std::vector<bool>(6, false));
  ASSERT_TRUE(track->wait_for_frames(65, 10s));
  const auto frames = track->frames();
  ASSERT_EQ(frames.size(), 65u);
  // Frame i must hold the value i, so the accepted blocks 0 to 64 arrive complete and in order.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].samples, block(static_cast<std::int16_t>(i))) << i;
    EXPECT_EQ(frames[i].channels, 1);
  }
}

TEST_F(ShareSoundTest, ASoundWhoseCaptureEndedShowsAsOffWithWhyAndCanBeSwitchedOnAgain) {
  const std::string why = "звук приложения: sound server connection lost: Connection terminated";
  ASSERT_TRUE(switch_sound(true));
  // The test plays the capture's part and ends it itself. The view is read right after the call,
  // so the end must show without any further switch.
  source_.end(why);
  EXPECT_FALSE(view().running);
  EXPECT_EQ(view().error, why);

  ASSERT_TRUE(switch_sound(true));
  EXPECT_TRUE(view().running);
  EXPECT_EQ(view().error, std::nullopt);
  EXPECT_EQ(source_.starts, 2);

  source_.end(why);
  ASSERT_TRUE(switch_sound(false));
  EXPECT_FALSE(view().running);
  EXPECT_EQ(view().error, why) << "switching off keeps the reason";
  // Each publish has its own unpublish, even though both captures ended by themselves, and TR_A1
  // is gone before the second publish.
  EXPECT_EQ(room_->requests(), (std::vector<std::string>{"publish screen-audio:TR_V1", "unpublish TR_A1",
                                                         "publish screen-audio:TR_V1", "unpublish TR_A2"}));
}

}  // namespace
}  // namespace brelk::voice
