/*
 * Checks the audio level negotiation on SDP text and the loudness measure on made-up packet
 * levels. The SDP tests go from reading the ids out of an offer to writing the mapping into an
 * answer. The SpeakerLevel tests feed one window through add() and then look at what take()
 * returns.
 */
#include "testing/mediaserver/speaker_level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelk::mediaserver {
namespace {

TEST(AudioLevelExtensions, EachAudioSectionNamesItsId) {
  // The second section maps another extension only, so it must be missing from the result. The
  // third has a direction after its id and its mid after the extmap line, so neither may disturb
  // the reading.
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

// What libwebrtc offers for a microphone, and what the engine answers it: no header extension at all.
constexpr std::string_view kLevelOffer =
    "v=0\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 63\r\n"
    "a=mid:0\r\n"
    "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
    "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=sendonly\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "a=extmap:7/sendonly urn:ietf:params:rtp-hdrext:ssrc-audio-level vad=on\r\n"
    "a=mid:1\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "a=mid:2\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=mid:3\r\n"
    "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
    "a=mid:4\r\n";

// Sections are matched by mid and not by position: the second case answers with mid 1 alone and
// still gets id 7 from the offer's second section.
TEST(AnswerWithAudioLevels, EachAcceptedAudioSectionTakesTheLevelItsOfferCarries) {
  struct Case {
    const char* what;
    std::string answer;
    std::string expected;
  };
  // The video case matters because the offer maps the level extension on mid 3 as well: the
  // section is left alone for its media type, not for lack of an offered line.
  const std::vector<Case> cases{
      {"the offer's id, after the section's lines",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=recvonly\r\n",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=recvonly\r\n"
       "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"},
      {"without the offer's direction, with its attributes",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:1\r\n",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:1\r\n"
       "a=extmap:7 urn:ietf:params:rtp-hdrext:ssrc-audio-level vad=on\r\n"},
      {"answered already",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=extmap:1 "
       "urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=extmap:1 "
       "urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"},
      {"a rejected section", "v=0\r\nm=audio 0 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n",
       "v=0\r\nm=audio 0 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n"},
      {"an offer without levels", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:2\r\n",
       "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:2\r\n"},
      {"video and data",
       "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:3\r\nm=application 9 UDP/DTLS/SCTP "
       "webrtc-datachannel\r\na=mid:4\r\n",
       "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:3\r\nm=application 9 UDP/DTLS/SCTP "
       "webrtc-datachannel\r\na=mid:4\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer_with_audio_levels(kLevelOffer, c.answer), c.expected) << c.what;
}

TEST(SpeakerLevel, SpeaksOnlyWhenEnoughOfTheWindowIsLoud) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> levels;
    bool speaking;
  };
  // Levels are in -dBov, so a smaller number is louder: 0 is full scale and 127 the quietest. The
  // click has 1 active packet where 3 are needed. Half the window gives 5 of 10, above the 4 that
  // the share asks for. Two loud packets meet the share but not the minimum count.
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
    // take() resets the counters, so a second call without new packets must give 0 even after a
    // loud window.
    EXPECT_EQ(level.take(), 0.0f) << c.what << ": the next window starts empty";
  }
}

TEST(SpeakerLevel, TheLevelIsTheAmplitudeOfTheSpeech) {
  SpeakerLevel level;
  for (int i = 0; i < 10; ++i)
    level.add(20);  // -20 dBov
  // 10^(-20/20) is 0.1, and the mean of ten equal amplitudes is the same value. The tolerance
  // covers floating-point rounding.
  EXPECT_NEAR(level.take(), 0.1f, 1e-4);
}

}  // namespace
}  // namespace brelk::mediaserver
