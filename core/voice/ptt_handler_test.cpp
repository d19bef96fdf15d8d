/*
 * Drives the handler on a virtual clock advanced together with the io_context that runs its tasks,
 * so release delays pass without real waiting. The fixture records the values given to mute_track
 * in order, which lets a test check the final state as well as that no extra call was made.
 */
#include "core/voice/ptt_handler.h"

#include <gtest/gtest.h>

#include "base/runtime/test_support.h"
#include "core/voice/test_call_audio.h"

namespace brelk::voice {
namespace {

using namespace std::chrono_literals;

class PttHandler : public ::testing::Test {
 protected:
  // The handler captures the fixture and refers to its clock, so it must not outlive the test.
  input::KeyHandler handler(bool with_feedback) {
    return ptt_handler(PttTarget{.mute_track = [this](bool muted) { track_muted_.push_back(muted); },
                                 .user_muted = user_muted_,
                                 .counters = counters_,
                                 .feedback = with_feedback ? audio_ : nullptr,
                                 .executor = io_.get_executor(),
                                 .clock = clock_});
  }
  void advance(rt::Clock::Duration span) { rt::testing::advance_and_run(clock_, io_, span); }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  std::shared_ptr<testing::FakeCallAudio> audio_ = std::make_shared<testing::FakeCallAudio>();
  std::shared_ptr<std::atomic<bool>> user_muted_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CallCounters> counters_ = std::make_shared<CallCounters>();
  std::vector<bool> track_muted_;
};

TEST_F(PttHandler, TheMicrophoneClosesAfterTheReleaseDelayWithItsTones) {
  auto key = handler(true);
  key(true);
  EXPECT_EQ(track_muted_, std::vector<bool>{false});
  key(false);
  // The fake's delay is 150 ms unless a test changes it: nothing may happen at 149, and the close
  // comes with the next millisecond.
  advance(149ms);
  EXPECT_EQ(track_muted_.size(), 1u) << "the last word is not cut";
  advance(1ms);
  EXPECT_EQ(track_muted_, (std::vector<bool>{false, true}));
  EXPECT_EQ(audio_->tones_played(), (std::vector<std::uint8_t>{6, 7}));
  EXPECT_EQ(counters_->ptt_presses.load(), 1u);
}

TEST_F(PttHandler, AHeldKeysRepeatedPressesAreOnePress) {
  auto key = handler(true);
  key(true);
  key(true);
  key(true);
  key(false);
  advance(150ms);
  EXPECT_EQ(track_muted_, (std::vector<bool>{false, true}));
  EXPECT_EQ(audio_->tones_played(), (std::vector<std::uint8_t>{6, 7}));
  EXPECT_EQ(counters_->ptt_presses.load(), 1u);
}

TEST_F(PttHandler, APressWithinTheDelayKeepsTheMicrophoneOpen) {
  auto key = handler(true);
  key(true);
  key(false);
  advance(100ms);
  key(true);
  // The first release's close falls due 50 ms into this second, but the new press has outdated it.
  // Both entries are therefore from presses, and no `true` follows until the key is released
  // again.
  advance(1s);
  EXPECT_EQ(track_muted_, (std::vector<bool>{false, false}));
  key(false);
  advance(150ms);
  EXPECT_EQ(track_muted_.back(), true);
}

TEST_F(PttHandler, TheDelayIsAtMostTwoSecondsAndNoneWithoutTheEngine) {
  // 5000 ms is cut to 2000, so the track is still open at 1999 ms and closed one millisecond
  // later.
  audio_->release_ms = 5000;
  auto key = handler(true);
  key(true);
  key(false);
  advance(1999ms);
  EXPECT_EQ(track_muted_.back(), false);
  advance(1ms);
  EXPECT_EQ(track_muted_.back(), true);

  track_muted_.clear();
  // A second handler has a state of its own. Without feedback its delay is 0 and the close happens
  // inside the release call, so the clock needn't move; the two tones counted below are those of
  // the first handler.
  auto plain = handler(false);
  plain(true);
  plain(false);
  EXPECT_EQ(track_muted_, (std::vector<bool>{false, true})) << "closed at once";
  EXPECT_EQ(audio_->tones_played().size(), 2u) << "and without tones";
}

TEST_F(PttHandler, AMutedUserStaysSilentAndHearsNoTones) {
  user_muted_->store(true);
  auto key = handler(true);
  // The press passes the user's mute on to the track instead of opening it, which is why the first
  // entry is `true` as well.
  key(true);
  key(false);
  advance(1s);
  EXPECT_EQ(track_muted_, (std::vector<bool>{true, true}));
  EXPECT_TRUE(audio_->tones_played().empty());
}

}  // namespace
}  // namespace brelk::voice
