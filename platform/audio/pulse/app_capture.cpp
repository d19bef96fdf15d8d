/*
 * Records chosen playback streams of a PulseAudio server and feeds them to a mixer, which hands
 * finished blocks to the caller. A sink input, found by the first listing or by a server event, is
 * matched against the process tree; its sink is then asked for its monitor source, and a record
 * stream bound to that one input is opened there. The replies arrive as callbacks on the
 * connection's thread, and the monitor map carries the state from one to the next. Other threads
 * take the loop's lock before they touch that map.
 */
#include "platform/audio/pulse/app_capture.h"

#include <unistd.h>

#include <charconv>
#include <map>

#include "base/log/log.h"
#include "platform/audio/app_mixer.h"
#include "platform/audio/process_tree.h"
#include "platform/audio/pulse/loop.h"

namespace brelk::audio::pulse {

namespace {

constexpr std::string_view kLogTarget = "brelk_audio::appaudio";

constexpr std::uint32_t kRate = 48000;
constexpr std::uint8_t kChannels = 2;
constexpr std::uint32_t kBlockBytes = kAppAudioBlockSamples * sizeof(std::int16_t);

// The whole property must be a decimal number: "123" gives 123, while "123x", an empty text or a
// missing property gives no process.
std::optional<std::uint32_t> process_of(const pa_proplist* props) {
  const char* text = props != nullptr ? pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
  if (text == nullptr) {
    return std::nullopt;
  }
  std::uint32_t pid = 0;
  std::string_view view(text);
  auto [ptr, err] = std::from_chars(view.data(), view.data() + view.size(), pid);
  if (err != std::errc() || ptr != view.data() + view.size()) {
    return std::nullopt;
  }
  return pid;
}

class PulseAppCapture final : public AppAudioCapture {
 public:
  PulseAppCapture(std::unique_ptr<Loop> loop, const AppAudioTarget& target, AppAudioCallbacks callbacks)
      : loop_(std::move(loop)),
        target_(target),
        callbacks_(std::move(callbacks)),
        mixer_([this](std::span<const std::int16_t> block) {
          if (callbacks_.on_block) {
            callbacks_.on_block(block);
          }
        }) {}

  ~PulseAppCapture() override { stop(); }

  // Subscribes before listing, so an input that appears between the two steps is reported by an
  // event instead of being missed. An input seen both ways does no harm, since on_input_info
  // leaves a monitor that is already open alone.
  Result<void> begin() {
    Loop::Lock lock(*loop_);
    pa_context* context = loop_->context();
    pa_context_set_state_callback(context, &PulseAppCapture::on_context_state, this);
    pa_context_set_subscribe_callback(context, &PulseAppCapture::on_server_event, this);
    auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT);
    if (!loop_->wait(pa_context_subscribe(context, mask, &Loop::on_success, loop_->self()))) {
      return fail(loop_->last_error());
    }
    if (!loop_->wait(pa_context_get_sink_input_info_list(context, &PulseAppCapture::on_input_info, this))) {
      return fail(loop_->last_error());
    }
    return {};
  }

  // May be called again, as the destructor does: the first call resets loop_, and later calls
  // return at once.
  void stop() override {
    if (!loop_) {
      return;
    }
    {
      // The lock refers to the loop, so this scope has to end before the loop is stopped and
      // destroyed below.
      Loop::Lock lock(*loop_);
      pa_context_set_subscribe_callback(loop_->context(), nullptr, nullptr);
      pa_context_set_state_callback(loop_->context(), nullptr, nullptr);
      for (auto& [index, monitor] : monitors_) {
        close_stream(monitor);
      }
      monitors_.clear();
      // Replies to queries still under way look at this flag and return without opening anything.
      stopped_ = true;
    }
    loop_->stop();
    loop_.reset();
    // Let go last, after the loop whose thread calls them has been stopped.
    callbacks_ = {};
  }

  AppAudioStatus status() const override {
    AppAudioStatus status{"monitor streams on the target's sink inputs", 0};
    if (loop_) {
      Loop::Lock lock(*loop_);
      for (const auto& [index, monitor] : monitors_) {
        // An entry still waiting for its sink's details has no stream yet and is not counted.
        status.streams += monitor.stream != nullptr ? 1 : 0;
      }
    }
    return status;
  }

 private:
  // An entry with a sink but no stream stands for a wanted input whose sink query is unanswered or
  // whose monitor could not be opened.
  struct Monitor {
    std::uint32_t sink = PA_INVALID_INDEX;
    pa_stream* stream = nullptr;
  };

  // Everything below runs on the connection's thread.

  bool wanted(const pa_sink_input_info& info) const {
    auto pid = process_of(info.proplist);
    // An input that names no process counts as outside the tree: it is captured in this mode and
    // left out in the other. The process map is read anew for each input that names one, so
    // children started since the last look are found.
    if (target_.mode == AppAudioTarget::Mode::all_but_process_tree) {
      return !pid || !in_parent_chain(*pid, target_.pid, read_parent_map());
    }
    return pid && in_parent_chain(*pid, target_.pid, read_parent_map());
  }

  static void on_input_info(pa_context* context, const pa_sink_input_info* info, int eol, void* data) {
    auto* self = static_cast<PulseAppCapture*>(data);
    // The server's reply ends with a call that has eol set and no info. That call, or one for a
    // failed query, wakes begin(), which waits for the list.
    if (eol != 0 || info == nullptr) {
      self->loop_->signal();
      return;
    }
    if (self->stopped_) {
      return;
    }
    bool want = self->wanted(*info);
    auto it = self->monitors_.find(info->index);
    if (!want) {
      if (it != self->monitors_.end()) {
        self->drop(info->index);
      }
      return;
    }
    // Events also come for changes that do not matter here, such as volume; a monitor open on the
    // same sink stays as it is.
    if (it != self->monitors_.end() && it->second.sink == info->sink && it->second.stream != nullptr) {
      return;
    }
    if (it != self->monitors_.end()) {
      self->drop(info->index);
    }
    // The entry has to exist before the sink is asked about, because on_sink_info finds its work
    // by looking for entries with this sink and no stream. If two inputs share a sink, the first
    // reply opens both monitors and the second finds nothing to do.
    self->monitors_[info->index].sink = info->sink;
    pa_operation* op =
        pa_context_get_sink_info_by_index(context, info->sink, &PulseAppCapture::on_sink_info, self);
    // This gives up our reference only; the query goes on and its callback still runs.
    if (op != nullptr) {
      pa_operation_unref(op);
    }
  }

  // Opens monitors for every wanted input on this sink that has none yet.
  static void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* self = static_cast<PulseAppCapture*>(data);
    if (eol != 0 || info == nullptr || self->stopped_) {
      return;
    }
    for (auto& [index, monitor] : self->monitors_) {
      if (monitor.sink == info->index && monitor.stream == nullptr) {
        self->open_monitor(index, monitor, info->monitor_source);
      }
    }
  }

  void open_monitor(std::uint32_t input, Monitor& monitor, std::uint32_t monitor_source) {
    pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, kChannels};
    pa_stream* stream = pa_stream_new(loop_->context(), "application sound", &spec, nullptr);
    if (stream == nullptr) {
      return;
    }
    // The binding to one input has to be made before the stream is connected. Without it the
    // record stream would carry the sink's whole mix.
    if (pa_stream_set_monitor_stream(stream, input) < 0) {
      pa_stream_unref(stream);
      return;
    }
    monitor.stream = stream;
    pa_stream_set_read_callback(stream, &PulseAppCapture::on_read, this);
    pa_stream_set_state_callback(stream, &PulseAppCapture::on_stream_state, this);
    pa_buffer_attr attr{};
    // The value -1 leaves a field to the server. Only the fragment size is chosen, one mixer
    // block, so that sound arrives in small pieces.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = kBlockBytes;
    // With DONT_MOVE the stream ends instead of being moved to another source, and on_stream_state
    // then looks up where the input is now.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    std::string source = std::to_string(monitor_source);
    if (pa_stream_connect_record(stream, source.c_str(), &attr, flags) < 0) {
      close_stream(monitor);
      return;
    }
    LOG_DEBUG("appaudio: capturing playback stream {} of the target", input);
    mixer_.add(input);
  }

  static void on_read(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<PulseAppCapture*>(data);
    std::uint32_t input = pa_stream_get_monitor_stream(stream);
    // Peek and drop go in pairs. A size of 0 means there is nothing to read and nothing to drop; a
    // null pointer with a size is a hole in the recording, which must be dropped like data. A hole
    // of 1920 bytes becomes 960 zero samples.
    while (pa_stream_readable_size(stream) > 0) {
      const void* bytes = nullptr;
      std::size_t size = 0;
      if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0) {
        return;
      }
      std::size_t samples = size / sizeof(std::int16_t);
      if (bytes != nullptr) {
        self->mixer_.push(input, std::span(static_cast<const std::int16_t*>(bytes), samples));
      } else {
        self->zeros_.assign(samples, 0);  // a gap: keep the timing with silence
        self->mixer_.push(input, self->zeros_);
      }
      pa_stream_drop(stream);
    }
  }

  // A monitor ends when its input goes away, moves to another sink or its sink goes: look again.
  static void on_stream_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseAppCapture*>(data);
    pa_stream_state_t state = pa_stream_get_state(stream);
    if (PA_STREAM_IS_GOOD(state) || self->stopped_ || !self->loop_->context_alive()) {
      return;
    }
    // Read the input's index before drop(), which gives up the stream. If the input still exists,
    // the query brings it back through on_input_info; if it is gone, the reply has no info and
    // nothing is opened.
    std::uint32_t input = pa_stream_get_monitor_stream(stream);
    self->drop(input);
    pa_operation* op =
        pa_context_get_sink_input_info(self->loop_->context(), input, &PulseAppCapture::on_input_info, self);
    if (op != nullptr) {
      pa_operation_unref(op);
    }
  }

  static void on_server_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                              void* data) {
    auto* self = static_cast<PulseAppCapture*>(data);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT || self->stopped_) {
      return;
    }
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
      // A removed input can no longer be queried, so its index alone has to do.
      self->drop(index);
      return;
    }
    pa_operation* op = pa_context_get_sink_input_info(context, index, &PulseAppCapture::on_input_info, self);
    if (op != nullptr) {
      pa_operation_unref(op);
    }
  }

  static void on_context_state(pa_context* context, void* data) {
    auto* self = static_cast<PulseAppCapture*>(data);
    // Signalled on every change of state, so a thread waiting on the loop also wakes when the
    // connection fails.
    self->loop_->signal();
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || self->stopped_ || self->ended_) {
      return;
    }
    // Set before the callback so that the end is reported once, even if further bad states follow.
    self->ended_ = true;
    std::string reason = "sound server connection lost: " + error_text(pa_context_errno(context));
    LOG_WARN("appaudio: {}", reason);
    if (self->callbacks_.on_end) {
      self->callbacks_.on_end(reason);
    }
  }

  // Also used for entries whose monitor never opened, so the mixer may be told to remove an input
  // it was not given.
  void drop(std::uint32_t input) {
    auto it = monitors_.find(input);
    if (it == monitors_.end()) {
      return;
    }
    close_stream(it->second);
    monitors_.erase(it);
    mixer_.remove(input);
  }

  static void close_stream(Monitor& monitor) {
    if (monitor.stream == nullptr) {
      return;
    }
    // Callbacks go first: disconnecting changes the stream's state, and on_stream_state would
    // otherwise drop the entry and query the input again.
    pa_stream_set_read_callback(monitor.stream, nullptr, nullptr);
    pa_stream_set_state_callback(monitor.stream, nullptr, nullptr);
    pa_stream_disconnect(monitor.stream);
    pa_stream_unref(monitor.stream);
    monitor.stream = nullptr;
  }

  std::unique_ptr<Loop> loop_;
  AppAudioTarget target_;
  AppAudioCallbacks callbacks_;
  AppMixer mixer_;
  std::map<std::uint32_t, Monitor> monitors_;  // by sink input
  std::vector<std::int16_t> zeros_;
  bool stopped_ = false;
  bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<AppAudioCapture>> start_app_capture(const std::string& client_name,
                                                           const AppAudioTarget& target,
                                                           AppAudioCallbacks callbacks) {
  // Only this mode needs a process. With 0 in the other mode no parent chain matches, since the
  // walk ends at 0, and so every input is captured.
  if (target.mode == AppAudioTarget::Mode::process_tree && target.pid == 0) {
    return fail("application sound: no process given");
  }
  auto loop = Loop::connect({client_name, "brelk-appaudio-pulse", false});
  if (!loop) {
    return fail(std::move(loop.error()).context("application sound"));
  }
  auto capture = std::make_unique<PulseAppCapture>(std::move(*loop), target, std::move(callbacks));
  // On failure the capture's destructor runs stop(), which closes the connection.
  if (auto ok = capture->begin(); !ok) {
    return fail(std::move(ok.error()).context("application sound"));
  }
  return capture;
}

}  // namespace brelk::audio::pulse
