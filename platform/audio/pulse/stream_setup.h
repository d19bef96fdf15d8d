#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/pulse/loop.h"

namespace brelk::audio::pulse {

// Everything below runs with the loop's lock held.

Result<void> check_config(const StreamConfig& config);

// What a stream asks the server to buffer, for periods of `period_bytes` on the wire: capture hands over
// one period at a time; playback keeps one queued and is asked for half of one at a time. The rest is
// the server's choice.
pa_buffer_attr buffer_attr(Direction direction, std::size_t period_bytes);

// The source a capture stream of this client opens when it names no device.
std::optional<std::string> default_capture_source(const Loop& loop);

struct RawChoice {
  std::string device_id;  // what to open
  RawOutcome outcome = RawOutcome::not_requested;
  std::string text;
};
// Follows processing filters of the server (echo canceller, noise filter, remap...) down to the device
// they sit on, so a raw capture hears the microphone itself.
RawChoice resolve_raw_source(const Loop& loop, const std::string& source);

struct DuckingChoice {
  std::optional<std::string> role;  // media.role of the stream
  DuckingOutcome outcome = DuckingOutcome::opted_out;
  std::string text;
};
DuckingChoice decide_ducking(const Loop& loop, bool duck_others);

// The roles a server's role-based ducking (or corking) module reacts to, from its argument text.
std::vector<std::string> trigger_roles(const std::string& module_argument);

// Waits until the stream is ready; the error names what the server said.
Result<void> wait_ready(const Loop& loop, pa_stream* stream);

std::string stream_error(const Loop& loop);

}  // namespace brelk::audio::pulse
