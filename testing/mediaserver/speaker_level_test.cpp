#include "testing/mediaserver/speaker_level.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaserver {
namespace {

TEST(AudioLevelExtensions, EachAudioSectionNamesItsId) {
  const std::string offer =
      "v=0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:0\r\n"
      "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level vad=on\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:1\r\n"
      "a=extmap:3 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=extmap:7/sendonly urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
      "a=mid:audio2\r\n";
  EXPECT_EQ(audio_level_extensions(offer), (std::map<std::string, int>{{"0", 1}, {"audio2", 7}}));
}

TEST(SpeakerLevel, SpeaksOnlyWhenEnoughOfTheWindowIsLoud) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> levels;
    bool speaking;
  };
  const std::vector<Case> cases{
      {"digital silence", std::vector<std::uint8_t>(10, 127), false},
      {"a tone at -9 dBov", std::vector<std::uint8_t>(10, 9), true},
      {"a hum below the threshold", std::vector<std::uint8_t>(10, 60), false},
      {"one click in silence", {0, 127, 127, 127, 127, 127, 127, 127, 127, 127}, false},
      {"half the window speaking", {20, 127, 20, 127, 20, 127, 20, 127, 20, 127}, true},
      {"too few packets to tell", {9, 9}, false},
      {"no packets", {}, false},
  };
  for (const auto& c : cases) {
    SpeakerLevel level;
    for (auto l : c.levels)
      level.add(l);
    const float taken = level.take();
    EXPECT_EQ(taken > 0.0f, c.speaking) << c.what << ": " << taken;
    EXPECT_EQ(level.take(), 0.0f) << c.what << ": the next window starts empty";
  }
}

TEST(SpeakerLevel, TheLevelIsTheAmplitudeOfTheSpeech) {
  SpeakerLevel level;
  for (int i = 0; i < 10; ++i)
    level.add(20);  // -20 dBov
  EXPECT_NEAR(level.take(), 0.1f, 1e-4);
}

}  // namespace
}  // namespace brelk::mediaserver
