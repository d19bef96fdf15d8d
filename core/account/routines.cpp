/*
 * Builds error values for sharing, audio and invite commands, and passes a finished voice-test
 * recording through Opus.
 */
#include "core/account/routines.h"

#include "base/error/codes.h"

namespace brelk::account {

Error err_no_such_stream() {
  return codes::no_such_stream.make();
}

Error fmt_platform_audio(std::string text) {
  return Error("platform audio: " + std::move(text));
}

Error fmt_mic(std::string text) {
  return Error("mic: " + std::move(text));
}

Error fmt_speaker(std::string text) {
  return Error("speaker: " + std::move(text));
}

Error err_link_forbidden(Error error) {
  // The choice rests on the structured kind, not on the message text, so a transport failure or
  // another errcode keeps its message and gains the label.
  if (const auto* answer = std::get_if<ServerAnswer>(error.kind());
      answer && answer->errcode == "M_FORBIDDEN") {
    return codes::link_forbidden.make();
  }
  return std::move(error).context("knock");
}

Error err_capture_no_frames() {
  return codes::capture_no_frames.make();
}

int voice_bitrate_bps(records::VoiceBitrate bitrate) {
  return static_cast<int>(records::bitrate_kbps(bitrate)) * 1000;
}

Result<VoiceTestResult> process_voice_test_capture(VoiceTestCapture capture,
                                                   const OpusRoundTrip& opus_round_trip) {
  // The counts must add up exactly, as 2 + 3 for 5 samples; this also keeps the lead-in offset
  // below inside the recording.
  if (capture.processed.size() != capture.lead_in_count + capture.body_count) {
    return fail("запись ещё не готова");
  }
  const auto lead_in = static_cast<std::ptrdiff_t>(capture.lead_in_count);
  std::vector<std::int16_t> body(capture.processed.begin() + lead_in, capture.processed.end());
  // The codec takes its samples by value, so body is copied here and can still be moved into the
  // result.
  auto heard = opus_round_trip(body, voice_bitrate_bps(capture.settings.bitrate));
  if (!heard) {
    return fail(std::move(heard.error()));
  }
  return VoiceTestResult{std::move(capture.mic), std::move(body), std::move(*heard),
                         std::move(capture.settings), capture.lead_in_count};
}

}  // namespace brelk::account
