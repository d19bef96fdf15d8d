#pragma once

// The sound-device layer: device lists and change events, capture and playback streams, and the capture
// of one application's sound. The engine talks only to these interfaces, so tests can put a fake behind
// them; the real one sits on the PulseAudio client API (pulse_audio.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "platform/audio/sample_format.h"

namespace brelk::audio {

enum class Direction : std::uint8_t { input, output };

// One 10 ms period of a stream: rate / 100 frames.
struct StreamConfig {
  std::uint32_t rate = 48000;
  std::uint16_t channels = 1;
  SampleFormat format = SampleFormat::i16;

  std::size_t period_frames() const { return rate / 100; }
  std::size_t period_samples() const { return period_frames() * channels; }
  std::size_t period_bytes() const { return period_samples() * bytes_per_sample(format); }
  bool operator==(const StreamConfig&) const = default;
};

// A configuration range a device accepts.
struct ConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  SampleFormat format = SampleFormat::unknown;
  bool operator==(const ConfigRange&) const = default;
};

struct DeviceInfo {
  std::string id;    // stable across runs and reconnections: the sound server's device name
  std::string name;  // for people; the id when the server gives no description
  Direction direction = Direction::input;
  // Lower-case device type: speaker, microphone, headphones, headset, handset, earpiece, virtual, unknown.
  std::string kind;
  bool monitor = false;             // an input that records what an output plays
  std::optional<std::string> over;  // a processing filter (echo canceller, ...) over this device id
  StreamConfig default_config;      // the device's own rate, channels and sample format
  std::vector<ConfigRange> ranges;  // what a stream on it may ask for
  bool operator==(const DeviceInfo&) const = default;
};

struct DeviceSnapshot {
  std::vector<DeviceInfo> inputs;
  std::vector<DeviceInfo> outputs;
  std::optional<std::string> default_input;
  std::optional<std::string> default_output;
};

struct DeviceEvent {
  enum class Kind : std::uint8_t { added, removed, changed, default_changed };
  Kind kind = Kind::added;
  Direction direction = Direction::input;
  std::string id;  // for default_changed: the new default, empty when there is none
  bool operator==(const DeviceEvent&) const = default;
};

// Unsubscribes when dropped. Dropping it from inside its own callback is allowed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }
  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) {
      cancel();
    }
  }

 private:
  std::function<void()> cancel_;
};

// What happened to a running stream. After device_lost or error the stream delivers nothing more.
struct StreamEvent {
  enum class Kind : std::uint8_t { device_lost, moved, error };
  Kind kind = Kind::error;
  std::string device_id;  // the device lost, or the one moved to
  std::string text;
};

// What an opening asked of the system and what it could really do.
enum class RawOutcome : std::uint8_t {
  not_requested,
  bypassed,     // a processing filter (echo canceller, ...) was skipped: its underlying device is open
  no_filter,    // the device had no processing filter of the server in front of it
  unavailable,  // asked for, but the stream goes through the filter anyway
};
enum class DuckingOutcome : std::uint8_t {
  ducks_others,  // opt-out not asked: the stream carries the communication role
  opted_out,     // the stream carries no role that the server's ducking reacts to
  not_possible,  // the server's ducking reacts to every stream
};
enum class RealtimeOutcome : std::uint8_t { not_requested, realtime, raised_priority, unavailable };

struct OpenReport {
  std::string device_id;  // the device actually opened
  StreamConfig config;    // what the callbacks see
  RawOutcome raw = RawOutcome::not_requested;
  DuckingOutcome ducking = DuckingOutcome::opted_out;
  RealtimeOutcome realtime = RealtimeOutcome::not_requested;
  std::string raw_text;
  std::string ducking_text;
  std::string realtime_text;
};

struct StreamOptions {
  // Empty: the default device; the server may move such a stream (moved events), and takes it to the new
  // default when its device goes. A named device is kept: its loss ends the stream with device_lost.
  std::string device_id;
  StreamConfig config;
  bool raw = false;          // capture only: past the system's own processing where the server allows it
  bool duck_others = false;  // false opts out of the system lowering other sounds during a call
  bool realtime = true;      // ask for real-time scheduling of the stream's thread (best effort)
  std::string stream_name = "voice";
};

// Interleaved samples in the stream's format: one period for capture, at most one for playback.
template <typename Byte>
struct BasicSampleBlock {
  SampleFormat format = SampleFormat::i16;
  std::uint16_t channels = 1;
  std::size_t frames = 0;
  std::span<Byte> bytes;

  template <typename T>
  std::span<T> samples() const {
    return {reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)};
  }
};
using SampleBlock = BasicSampleBlock<const std::byte>;
using MutableSampleBlock = BasicSampleBlock<std::byte>;

// Callbacks run on the stream's own thread; they must not open, start or drop streams of this layer.
struct CaptureCallbacks {
  std::function<void(const SampleBlock&)> on_data;  // exactly one period per call
  std::function<void(const StreamEvent&)> on_event;
};
struct PlaybackCallbacks {
  // Fills the block: as much as the device asks for, at most one period (it arrives zeroed).
  std::function<void(const MutableSampleBlock&)> on_fill;
  std::function<void(const StreamEvent&)> on_event;
};

// A stream is opened paused; start() lets data flow. Dropping it stops it and waits for its thread.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  virtual Result<void> start() = 0;
  virtual const OpenReport& report() const = 0;
  // Times the server's record buffer overflowed: sound was lost because it was not read in time.
  virtual std::uint64_t glitches() const = 0;
};

class PlaybackStream {
 public:
  virtual ~PlaybackStream() = default;
  virtual Result<void> start() = 0;
  virtual const OpenReport& report() const = 0;
  // Times the server ran out of sound to play since the stream started: gaps the listener hears.
  virtual std::uint64_t glitches() const = 0;
};

// Whose sound to capture: a process with its descendants, or everything but a process with its
// descendants (the program's own tree, so that a call does not hear itself back).
struct AppAudioTarget {
  enum class Mode : std::uint8_t { process_tree, all_but_process_tree };
  Mode mode = Mode::process_tree;
  std::uint32_t pid = 0;
};

inline constexpr std::size_t kAppAudioBlockSamples = 960;  // 10 ms of 48 kHz 16-bit stereo, interleaved

struct AppAudioCallbacks {
  // One block of kAppAudioBlockSamples per call, on the capture's thread. Nothing arrives while the
  // target plays nothing.
  std::function<void(std::span<const std::int16_t>)> on_block;
  // The capture ended by itself (the sound server went away); the callbacks are released after it.
  std::function<void(const std::string&)> on_end;
};

struct AppAudioStatus {
  std::string method;       // how the sound is taken
  std::size_t streams = 0;  // the target's playback streams being captured now
};

// Released (stop() or drop) it stops and waits for its thread, then releases the callbacks.
class AppAudioCapture {
 public:
  virtual ~AppAudioCapture() = default;
  virtual void stop() = 0;
  virtual AppAudioStatus status() const = 0;
};

// Listing and every opening talk to the sound server and wait for it: call them on blocking workers
// or dedicated threads, never on the async runtime's workers or the window thread.
class AudioDevices {
 public:
  virtual ~AudioDevices() = default;

  virtual Result<DeviceSnapshot> snapshot() = 0;
  // Events arrive in order on one thread of this object, never on the caller's.
  virtual Subscription subscribe(std::function<void(const DeviceEvent&)> on_event) = 0;

  virtual Result<std::unique_ptr<CaptureStream>> open_capture(const StreamOptions& options,
                                                              CaptureCallbacks callbacks) = 0;
  virtual Result<std::unique_ptr<PlaybackStream>> open_playback(const StreamOptions& options,
                                                                PlaybackCallbacks callbacks) = 0;
  virtual Result<std::unique_ptr<AppAudioCapture>> start_app_capture(const AppAudioTarget& target,
                                                                     AppAudioCallbacks callbacks) = 0;
};

}  // namespace brelk::audio
