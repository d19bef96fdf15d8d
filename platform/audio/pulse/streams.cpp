/*
 * Opens PulseAudio record and playback streams and passes sound between the server and the
 * caller's callbacks. A base class holds the connection, set-up and teardown; two derived classes
 * convert between the caller's sample format and the wire format, one cutting server fragments
 * into periods, the other rendering what the server requests. The open functions check the
 * configuration, connect a loop, create the stream corked and wait until it is ready; start() then
 * uncorks it. Library callbacks run on the loop's thread and share the state flags with callers
 * under the loop's lock, while the glitch count is atomic.
 */
#include "platform/audio/pulse/streams.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <vector>

#include "base/log/log.h"
#include "platform/audio/period_framer.h"
#include "platform/audio/pulse/device_info.h"
#include "platform/audio/pulse/loop.h"
#include "platform/audio/pulse/stream_setup.h"

namespace brelk::audio::pulse {

namespace {

constexpr std::string_view kLogTarget = "brelk_audio::pulse";

// What both directions share: the connection, the stream and its end.
class StreamBase {
 public:
  // wire_period_bytes_ is computed from wire_, so wire_ must stay declared before it. With 480
  // frames of two channels and two-byte wire samples it is 960 × 2 = 1920 bytes.
  StreamBase(std::unique_ptr<Loop> loop, StreamConfig config)
      : loop_(std::move(loop)),
        config_(config),
        wire_(wire_format(config.format)),
        wire_period_bytes_(config.period_samples() * bytes_per_sample(wire_)) {}

  // The derived destructor has already closed the stream, so this call finds both pointers null
  // and does nothing.
  virtual ~StreamBase() { close(); }

 protected:
  // Derived destructors call this first: no callback may reach a half-destroyed stream.
  void close() {
    if (stream_ != nullptr) {
      Loop::Lock lock(*loop_);
      closing_ = true;
      // The callbacks go before the disconnect, so the state change it causes is not reported as
      // the stream's end.
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_moved_callback(stream_, nullptr, nullptr);
      pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
      pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    // The stream is released before the loop whose context it uses, and the lock's scope has
    // ended, so the lock does not outlive loop_.
    if (loop_) {
      loop_->stop();  // no callback runs after this
      loop_.reset();
    }
  }

  // Needs the loop's lock, which open() holds. A failure may leave a half-made stream in stream_;
  // close() releases it.
  Result<void> create(const StreamOptions& options, Direction direction) {
    std::string device = options.device_id;
    report_.config = config_;
    if (direction == Direction::input && options.raw) {
      if (device.empty()) {
        // The filters followed are those of the source this stream would open, not the server's default.
        device = default_capture_source(*loop_).value_or("");
      }
      RawChoice raw = resolve_raw_source(*loop_, device);
      // Raw mode can put a name here even when the caller gave none. The stream is then connected
      // with PA_STREAM_DONT_MOVE and does not follow the default.
      device = raw.device_id;
      report_.raw = raw.outcome;
      report_.raw_text = std::move(raw.text);
    } else if (options.raw) {
      report_.raw = RawOutcome::unavailable;
      report_.raw_text = "raw mode applies to capture only";
    }
    DuckingChoice ducking = decide_ducking(*loop_, options.duck_others);
    report_.ducking = ducking.outcome;
    report_.ducking_text = std::move(ducking.text);
    report_.realtime = loop_->realtime().outcome;
    report_.realtime_text = loop_->realtime().text;

    // The channel count fits eight bits because check_config passed it before the loop was
    // connected; 33 is already refused.
    pa_sample_spec spec{pulse_format(wire_), config_.rate, static_cast<std::uint8_t>(config_.channels)};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, options.stream_name.c_str());
    if (ducking.role) {
      pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, ducking.role->c_str());
    }
    if (options.raw && direction == Direction::input) {
      // Keeps the server from putting its own echo canceller back in front of the stream.
      pa_proplist_sets(props, PA_PROP_FILTER_SUPPRESS, "echo-cancel");
    }
    stream_ =
        pa_stream_new_with_proplist(loop_->context(), options.stream_name.c_str(), &spec, nullptr, props);
    // The stream keeps its own copy of the properties, so the list is freed ahead of the null
    // check and both outcomes release it.
    pa_proplist_free(props);
    if (stream_ == nullptr) {
      return fail(loop_->last_error());
    }
    // Set before the connect calls below, so no state change on the way to ready is missed.
    pa_stream_set_state_callback(stream_, &StreamBase::on_state, this);
    pa_stream_set_moved_callback(stream_, &StreamBase::on_moved, this);
    pa_stream_set_overflow_callback(stream_, &StreamBase::on_xrun, this);
    pa_stream_set_underflow_callback(stream_, &StreamBase::on_xrun, this);

    // A stream on a named device stays on it, so its loss is reported; one on the default follows it.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED |
                                                (device.empty() ? 0 : PA_STREAM_DONT_MOVE));
    // A wire period of 1920 bytes asks for 1920 bytes queued and requests of 960 in playback, or
    // for fragments of 1920 in capture.
    const pa_buffer_attr attr = buffer_attr(direction, wire_period_bytes_);
    const char* dev = device.empty() ? nullptr : device.c_str();
    int rc = 0;
    if (direction == Direction::input) {
      pa_stream_set_read_callback(stream_, &StreamBase::on_read, this);
      rc = pa_stream_connect_record(stream_, dev, &attr, flags);
    } else {
      pa_stream_set_write_callback(stream_, &StreamBase::on_write, this);
      rc = pa_stream_connect_playback(stream_, dev, &attr, flags, nullptr, nullptr);
    }
    if (rc < 0) {
      return fail(loop_->last_error());
    }
    if (auto ready = wait_ready(*loop_, stream_); !ready) {
      return ready;
    }
    // From here on_state emits the stream's end as an event; before this, the error returned from
    // here is the only notice.
    ready_ = true;
    const char* opened = pa_stream_get_device_name(stream_);
    // The server's name is preferred, since for an empty request it tells which default device was
    // taken.
    report_.device_id = opened != nullptr ? opened : device;
    device_now_ = report_.device_id;
    LOG_DEBUG("pulse: {} «{}» {} Hz × {} ch {}; raw: {}; ducking: {}; scheduling: {}",
              direction == Direction::input ? "capture" : "playback", report_.device_id, config_.rate,
              config_.channels, format_name(config_.format), report_.raw_text, report_.ducking_text,
              report_.realtime_text);
    return {};
  }

  // Blocks until the server has answered. A stream that has ended, for instance by losing its
  // device, is refused.
  Result<void> uncork() {
    Loop::Lock lock(*loop_);
    if (ended_) {
      return fail("the stream has ended");
    }
    struct Done {
      const Loop* loop;
      bool ok = false;
    } done{loop_.get()};
    pa_operation* op = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* data) {
          auto* d = static_cast<Done*>(data);
          d->ok = success != 0;
          d->loop->signal();
        },
        &done);
    if (!loop_->wait(op) || !done.ok) {
      return fail(stream_error(*loop_));
    }
    // Set only once the server confirms, so write requests served during the wait still get
    // silence and xruns up to here are not counted.
    started_ = true;
    return {};
  }

  virtual void read_ready() {}
  virtual void write_ready(std::size_t) {}
  virtual void emit(const StreamEvent&) = 0;

  // Turns a failed or terminated stream into at most one event: ended_ is set before emit and
  // makes later calls return early.
  static void on_state(pa_stream* s, void* data) {
    auto* self = static_cast<StreamBase*>(data);
    // Signalled ahead of the returns below, since a thread waiting for readiness must wake on good
    // states as well as bad ones.
    self->loop_->signal();
    pa_stream_state_t state = pa_stream_get_state(s);
    if (PA_STREAM_IS_GOOD(state) || self->closing_ || self->ended_ || state == PA_STREAM_UNCONNECTED) {
      return;
    }
    self->ended_ = true;
    if (!self->ready_) {
      return;  // the opening reports it
    }
    StreamEvent event;
    event.device_id = self->device_now_;
    int error = pa_context_errno(self->loop_->context());
    // These codes mean a vanished device only while the connection itself still works; otherwise
    // the end is reported as an error.
    if (self->loop_->context_alive() && (error == PA_ERR_KILLED || error == PA_ERR_NOENTITY)) {
      event.kind = StreamEvent::Kind::device_lost;
      event.text = "the device «" + event.device_id + "» is gone";
    } else {
      event.kind = StreamEvent::Kind::error;
      event.text = stream_error(*self->loop_);
    }
    LOG_DEBUG("pulse: stream on «{}» ended: {}", event.device_id, event.text);
    self->emit(event);
  }

  // Leaves report_ as it was opened. Without a name the event carries an empty device_id and
  // device_now_ keeps the last known one.
  static void on_moved(pa_stream* s, void* data) {
    auto* self = static_cast<StreamBase*>(data);
    const char* name = pa_stream_get_device_name(s);
    StreamEvent event{StreamEvent::Kind::moved, name != nullptr ? name : "", "the server moved the stream"};
    if (name != nullptr) {
      self->device_now_ = name;
    }
    self->emit(event);
  }

  static void on_xrun(pa_stream*, void* data) {
    auto* self = static_cast<StreamBase*>(data);
    if (self->started_) {
      // Relaxed order is enough: the counter guards no other data, and glitches() reads it without
      // the lock.
      self->xruns_.fetch_add(1, std::memory_order_relaxed);
    }
  }

  // The size is ignored because read_ready asks for the readable amount itself on each pass.
  static void on_read(pa_stream*, std::size_t, void* data) { static_cast<StreamBase*>(data)->read_ready(); }
  static void on_write(pa_stream*, std::size_t bytes, void* data) {
    static_cast<StreamBase*>(data)->write_ready(bytes);
  }

  std::unique_ptr<Loop> loop_;
  pa_stream* stream_ = nullptr;
  StreamConfig config_;
  // The format sent over the connection. It may differ from config_.format, as libpulse has no
  // unsigned 16-bit or 64-bit float samples.
  SampleFormat wire_;
  std::size_t wire_period_bytes_;
  OpenReport report_;       // as opened; read by other threads, so never changed afterwards
  std::string device_now_;  // where the stream is after moves
  bool closing_ = false;    // this state is guarded by the loop's lock
  bool ready_ = false;
  // Never cleared once set, so start() keeps failing after the stream's end.
  bool ended_ = false;
  bool started_ = false;
  std::atomic<std::uint64_t> xruns_{0};  // overflows of a capture, underflows of a playback
};

class PulseCapture final : public CaptureStream, private StreamBase {
 public:
  // StreamBase is built first, so wire_period_bytes_ is ready for framer_. The framer counts wire
  // bytes, while block_ holds one period in the caller's format.
  PulseCapture(std::unique_ptr<Loop> loop, const StreamOptions& options, CaptureCallbacks callbacks)
      : StreamBase(std::move(loop), options.config),
        callbacks_(std::move(callbacks)),
        framer_(wire_period_bytes_),
        block_(options.config.period_bytes()) {}
  ~PulseCapture() override { close(); }

  Result<void> open(const StreamOptions& options) {
    Loop::Lock lock(*loop_);
    return create(options, Direction::input);
  }

  Result<void> start() override { return uncork(); }
  const OpenReport& report() const override { return report_; }
  std::uint64_t glitches() const override { return xruns_.load(std::memory_order_relaxed); }

 private:
  void read_ready() override {
    while (!ended_ && pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      // Zero bytes means nothing is queued, and then there is nothing to drop either.
      if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) {
        return;
      }
      auto deliver = [this](std::span<const std::byte> period) { deliver_period(period); };
      if (data != nullptr) {
        framer_.push(std::span(static_cast<const std::byte*>(data), bytes), deliver);
      } else {
        framer_.push_zeros(bytes, deliver);  // a gap in the recording
      }
      // A gap must be dropped like real data. The drop comes last because data points into library
      // memory that is valid only until then.
      pa_stream_drop(stream_);
    }
  }

  // Without on_data the period is discarded here, but read_ready still drains the stream. The next
  // period overwrites block_.
  void deliver_period(std::span<const std::byte> period) {
    if (!callbacks_.on_data) {
      return;
    }
    wire_to_stream(config_.format, period, block_, config_.period_samples());
    SampleBlock block{config_.format, config_.channels, config_.period_frames(), block_};
    callbacks_.on_data(block);
  }

  void emit(const StreamEvent& event) override {
    if (callbacks_.on_event) {
      callbacks_.on_event(event);
    }
  }

  CaptureCallbacks callbacks_;
  PeriodFramer framer_;
  std::vector<std::byte> block_;
};

class PulsePlayback final : public PlaybackStream, private StreamBase {
 public:
  PulsePlayback(std::unique_ptr<Loop> loop, const StreamOptions& options, PlaybackCallbacks callbacks)
      : StreamBase(std::move(loop), options.config),
        callbacks_(std::move(callbacks)),
        block_(options.config.period_bytes()),
        wire_block_(wire_period_bytes_) {}
  ~PulsePlayback() override { close(); }

  Result<void> open(const StreamOptions& options) {
    Loop::Lock lock(*loop_);
    return create(options, Direction::output);
  }

  Result<void> start() override { return uncork(); }
  const OpenReport& report() const override { return report_; }
  std::uint64_t glitches() const override { return xruns_.load(std::memory_order_relaxed); }

 private:
  // Writes what the server asks for, so that every render comes at the same point of the play-out. Whole
  // periods written to requests of half a period moved the renders back and forth by 5 ms, and a voice
  // frame that landed between the two places waited a frame longer in the mix.
  void write_ready(std::size_t bytes) override {
    // With a 960-byte wire period of 480 frames, a frame is 2 bytes and a 480-byte request gives
    // 240 frames. The count rounds down, but a request below one frame still writes one.
    const std::size_t frame_bytes = wire_period_bytes_ / config_.period_frames();
    std::size_t frames = std::max<std::size_t>(1, bytes / frame_bytes);
    while (frames > 0 && !ended_) {
      // The buffers hold one period, so a larger request goes in pieces: 1200 frames at 480 to a
      // period become 480, 480 and 240.
      const std::size_t count = std::min(frames, config_.period_frames());
      const std::span<std::byte> wire(wire_block_.data(), count * frame_bytes);
      // The server asks for data even while the stream is corked; until start() succeeds, or with
      // no on_fill, it gets silence in the wire format.
      if (started_ && callbacks_.on_fill) {
        const std::span<std::byte> block(block_.data(),
                                         count * config_.channels * bytes_per_sample(config_.format));
        // A callback that fills only part of the block thus leaves silence there, not remains of
        // the previous render.
        fill_silence(block);
        callbacks_.on_fill(MutableSampleBlock{config_.format, config_.channels, count, block});
        stream_to_wire(config_.format, block, wire, count * config_.channels);
      } else {
        std::fill(wire.begin(), wire.end(), wire_ == SampleFormat::u8 ? std::byte{0x80} : std::byte{0});
      }
      // With no free callback given, libpulse copies the samples, so wire_block_ can be refilled
      // at once.
      if (pa_stream_write(stream_, wire.data(), wire.size(), nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return;
      }
      frames -= count;
    }
  }

  // Silence in the stream's own format (unsigned formats are centred).
  void fill_silence(std::span<std::byte> buffer) const {
    if (config_.format == SampleFormat::u8) {
      std::fill(buffer.begin(), buffer.end(), std::byte{0x80});
    } else if (config_.format == SampleFormat::u16) {
      // The midpoint 32768 is 0x8000, stored low byte first as 00 80. Testing i + 1 keeps an odd
      // last byte from causing a write past the end.
      for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        buffer[i] = std::byte{0x00};
        buffer[i + 1] = std::byte{0x80};
      }
    } else {
      std::fill(buffer.begin(), buffer.end(), std::byte{0});
    }
  }

  void emit(const StreamEvent& event) override {
    if (callbacks_.on_event) {
      callbacks_.on_event(event);
    }
  }

  PlaybackCallbacks callbacks_;
  std::vector<std::byte> block_;
  std::vector<std::byte> wire_block_;
};

// Checking before connecting means a refused configuration costs no connection, and a rate of 0
// never reaches the division in write_ready.
Result<std::unique_ptr<Loop>> stream_loop(const std::string& client_name, const StreamOptions& options,
                                          const char* thread_name) {
  if (auto ok = check_config(options.config); !ok) {
    return fail(ok.error());
  }
  return Loop::connect({client_name, thread_name, options.realtime});
}

}  // namespace

Result<std::unique_ptr<CaptureStream>> open_capture(const std::string& client_name,
                                                    const StreamOptions& options,
                                                    CaptureCallbacks callbacks) {
  // Linux keeps 15 characters of a thread name, so the kernel shows this one as brelk-audio-cap.
  auto loop = stream_loop(client_name, options, "brelk-audio-capture");
  if (!loop) {
    return fail(std::move(loop.error()).context("open capture"));
  }
  auto stream = std::make_unique<PulseCapture>(std::move(*loop), options, std::move(callbacks));
  // On failure the stream is destroyed on return, and its destructor tears down whatever create()
  // had made.
  if (auto ok = stream->open(options); !ok) {
    return fail(std::move(ok.error()).context("open capture"));
  }
  return stream;
}

// on_event may come before start(), as the device can vanish once the stream is ready; on_fill
// waits for start().
Result<std::unique_ptr<PlaybackStream>> open_playback(const std::string& client_name,
                                                      const StreamOptions& options,
                                                      PlaybackCallbacks callbacks) {
  auto loop = stream_loop(client_name, options, "brelk-audio-playback");
  if (!loop) {
    return fail(std::move(loop.error()).context("open playback"));
  }
  auto stream = std::make_unique<PulsePlayback>(std::move(*loop), options, std::move(callbacks));
  if (auto ok = stream->open(options); !ok) {
    return fail(std::move(ok.error()).context("open playback"));
  }
  return stream;
}

}  // namespace brelk::audio::pulse
