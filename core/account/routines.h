#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/records/settings_args.h"

// Error values and the voice-test step that commands of other areas return or run.
namespace brelk::account {

// The share id is not one of the user's running shares.
Error err_no_such_stream();
// The call's platform audio device, microphone or speaker could not be set up.
Error fmt_platform_audio(std::string text);
Error fmt_mic(std::string text);
Error fmt_speaker(std::string text);
// A refused knock through an invite link: link_forbidden when the server said M_FORBIDDEN, else the
// error under the label "knock".
Error err_link_forbidden(Error error);
// The capture source delivered no frame (no access, or the selection was cancelled).
Error err_capture_no_frames();

// A finished voice-test recording as the audio engine hands it out (48 kHz mono).
struct VoiceTestCapture {
  std::vector<std::int16_t> mic;
  std::vector<std::int16_t> processed;  // lead-in, then body
  records::AudioSettings settings;
  std::size_t body_count = 0;
  std::size_t lead_in_count = 0;
};

struct VoiceTestResult {
  std::vector<std::int16_t> mic;
  std::vector<std::int16_t> processed_body;
  std::vector<std::int16_t> heard;  // the body after Opus encoding and decoding
  records::AudioSettings settings;
  std::size_t lead_in_count = 0;
};

// Encodes and decodes samples with Opus at a bitrate (bit/s); the audio engine provides it.
using OpusRoundTrip =
    std::function<Result<std::vector<std::int16_t>>(std::vector<std::int16_t>, int bitrate)>;

int voice_bitrate_bps(records::VoiceBitrate bitrate);

// What the voice test lets the user hear: the body of the recording after one pass through Opus.
Result<VoiceTestResult> process_voice_test_capture(VoiceTestCapture capture,
                                                   const OpusRoundTrip& opus_round_trip);

}  // namespace brelk::account
