/*
 * Pins the exact texts of the error values and the voice-test step, with small lambdas in place of
 * the Opus codec.
 */
#include "core/account/routines.h"

#include <gtest/gtest.h>

namespace brelk::account {
namespace {

TEST(Routines, ErrorTexts) {
  EXPECT_EQ(err_no_such_stream().chain_text(), "code:no_such_stream: нет такой трансляции");
  EXPECT_EQ(fmt_platform_audio("x").chain_text(), "platform audio: x");
  EXPECT_EQ(fmt_mic("busy").chain_text(), "mic: busy");
  EXPECT_EQ(fmt_speaker("gone").chain_text(), "speaker: gone");
  EXPECT_EQ(err_capture_no_frames().chain_text(),
            "code:capture_no_frames: захват экрана не дал кадров (нет доступа или выбор отменён)");
  EXPECT_EQ(err_link_forbidden(
                Error("[403 / M_FORBIDDEN] banned from room").with_kind(ServerAnswer{403, "M_FORBIDDEN"}))
                .chain_text(),
            "code:link_forbidden: Ссылка больше не действует или вас заблокировали на этом сервере");
  EXPECT_EQ(
      err_link_forbidden(Error("error sending request: refused").with_kind(TransportFailure{})).chain_text(),
      "knock: error sending request: refused");
  // The message mentions M_FORBIDDEN but the errcode is M_UNKNOWN, so this case fails if the text
  // is ever searched instead of the kind.
  EXPECT_EQ(
      err_link_forbidden(Error("[400 / M_UNKNOWN] M_FORBIDDEN?").with_kind(ServerAnswer{400, "M_UNKNOWN"}))
          .chain_text(),
      "knock: [400 / M_UNKNOWN] M_FORBIDDEN?");
}

TEST(Routines, VoiceTestHearsTheBodyThroughOpus) {
  // Five processed samples: a lead-in of two (9, 9) and a body of three (4, 5, 6).
  VoiceTestCapture capture{{1, 2, 3}, {9, 9, 4, 5, 6}, {}, 3, 2};
  capture.settings.bitrate = records::VoiceBitrate::kbps192;
  int used_bitrate = 0;
  // The fake codec adds one to each sample, which tells heard (5, 6, 7) apart from the untouched
  // body and shows that the lead-in was cut off first.
  auto result = process_voice_test_capture(capture, [&](std::vector<std::int16_t> samples, int bitrate) {
    used_bitrate = bitrate;
    for (auto& s : samples)
      s = static_cast<std::int16_t>(s + 1);
    return Result<std::vector<std::int16_t>>(samples);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(used_bitrate, 192000);
  EXPECT_EQ(result->processed_body, (std::vector<std::int16_t>{4, 5, 6}));
  EXPECT_EQ(result->heard, (std::vector<std::int16_t>{5, 6, 7}));
  EXPECT_EQ(result->lead_in_count, 2U);
  EXPECT_EQ(voice_bitrate_bps(records::VoiceBitrate::kbps48), 48000);

  bool called = false;
  // Now 2 + 4 no longer matches the five samples, so the step must refuse before it reaches the
  // codec. The capture is passed by value, which is why it can be used again.
  capture.body_count = 4;
  auto unready = process_voice_test_capture(capture, [&](auto, int) {
    called = true;
    return Result<std::vector<std::int16_t>>();
  });
  ASSERT_FALSE(unready);
  EXPECT_EQ(unready.error().chain_text(), "запись ещё не готова");
  EXPECT_FALSE(called);
  capture.body_count = 3;
  auto failed = process_voice_test_capture(capture, [](auto, int) {
    // A codec error comes back with its text unchanged and no label added.
    return Result<std::vector<std::int16_t>>(std::unexpected(Error("opus: bad")));
  });
  EXPECT_EQ(failed.error().chain_text(), "opus: bad");
}

}  // namespace
}  // namespace brelk::account
