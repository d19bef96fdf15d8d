/*
 * Lists the PulseAudio server's devices, reports their changes and opens streams on them. A server
 * event carries just an index, so the device is queried again and the reply compared with a cache;
 * a real difference is posted to the event dispatcher, which subscribers listen to. Snapshots ask
 * the server afresh and leave the caches alone. Watching has to start before the object is handed
 * out, since it fills the caches that later events are measured against.
 */
#include <map>

#include "platform/audio/event_dispatcher.h"
#include "platform/audio/pulse/app_capture.h"
#include "platform/audio/pulse/device_info.h"
#include "platform/audio/pulse/loop.h"
#include "platform/audio/pulse/streams.h"
#include "platform/audio/pulse_audio.h"

namespace brelk::audio {

namespace {

using pulse::Loop;

// Device lists and change events over one connection of their own. The caches below live on the
// connection's thread (or under its lock) and exist to tell what changed and which id left.
class PulseDevices final : public AudioDevices {
 public:
  PulseDevices(std::string client_name, std::unique_ptr<Loop> loop)
      : client_name_(std::move(client_name)), loop_(std::move(loop)), events_("brelk-audio-events") {}

  // The subscription is taken off under the lock, which is released before the loop goes. Replies
  // to earlier queries may still arrive until the loop stops, and they use the caches and the
  // dispatcher, so the loop is ended here, before those members are destroyed.
  ~PulseDevices() override {
    {
      Loop::Lock lock(*loop_);
      pa_context_set_subscribe_callback(loop_->context(), nullptr, nullptr);
    }
    loop_->stop();
    loop_.reset();
  }

  // Subscribes before the first read, so a change during the read still brings an event. Filling
  // the caches here posts nothing: what was there at the start is for snapshot() to tell.
  Result<void> start_watching() {
    Loop::Lock lock(*loop_);
    pa_context_set_subscribe_callback(loop_->context(), &PulseDevices::on_server_event, this);
    auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                    PA_SUBSCRIPTION_MASK_SERVER);
    if (!loop_->wait(pa_context_subscribe(loop_->context(), mask, &Loop::on_success, loop_->self()))) {
      return fail("sound server: " + loop_->last_error());
    }
    auto first = read_all();
    if (!first) {
      return fail(first.error());
    }
    for (auto& [index, device] : first->sinks) {
      sinks_[index] = device;
    }
    for (auto& [index, device] : first->sources) {
      sources_[index] = device;
    }
    // No default is kept as an empty string, the same form on_server_info gives a missing name, so
    // the two compare equal.
    default_input_ = first->snapshot.default_input.value_or("");
    default_output_ = first->snapshot.default_output.value_or("");
    return {};
  }

  Result<DeviceSnapshot> snapshot() override {
    Loop::Lock lock(*loop_);
    auto all = read_all();
    if (!all) {
      return fail(all.error());
    }
    return std::move(all->snapshot);
  }

  Subscription subscribe(std::function<void(const DeviceEvent&)> on_event) override {
    return events_.subscribe(std::move(on_event));
  }

  Result<std::unique_ptr<CaptureStream>> open_capture(const StreamOptions& options,
                                                      CaptureCallbacks callbacks) override {
    // Streams are given the client name and not this object's connection.
    return pulse::open_capture(client_name_, options, std::move(callbacks));
  }

  Result<std::unique_ptr<PlaybackStream>> open_playback(const StreamOptions& options,
                                                        PlaybackCallbacks callbacks) override {
    return pulse::open_playback(client_name_, options, std::move(callbacks));
  }

  Result<std::unique_ptr<AppAudioCapture>> start_app_capture(const AppAudioTarget& target,
                                                             AppAudioCallbacks callbacks) override {
    return pulse::start_app_capture(client_name_, target, std::move(callbacks));
  }

 private:
  // The snapshot has no server indexes, so the lists keep them beside the devices. The caches need
  // them as keys, because a removal event names a device by index alone.
  struct All {
    DeviceSnapshot snapshot;
    std::vector<std::pair<std::uint32_t, DeviceInfo>> sinks;
    std::vector<std::pair<std::uint32_t, DeviceInfo>> sources;
  };

  // With the lock held.
  Result<All> read_all() {
    // Runs three queries one after another and waits for each. The callbacks write into this local
    // through a plain pointer, so it has to stay in place until the last wait is over. The lambdas
    // capture nothing, as the C interface takes bare function pointers, and get at it through
    // their data argument.
    struct Query {
      const Loop* loop;
      All all;
    } query{loop_.get(), {}};
    pa_operation* server = pa_context_get_server_info(
        loop_->context(),
        [](pa_context*, const pa_server_info* info, void* data) {
          auto* q = static_cast<Query*>(data);
          if (info != nullptr) {
            // A null or empty name leaves the optional unset, so the snapshot shows that there is
            // no default.
            if (info->default_source_name != nullptr && *info->default_source_name != '\0') {
              q->all.snapshot.default_input = info->default_source_name;
            }
            if (info->default_sink_name != nullptr && *info->default_sink_name != '\0') {
              q->all.snapshot.default_output = info->default_sink_name;
            }
          }
          // Signalled even when the info is null, or the wait below would not be woken by a failed
          // query.
          q->loop->signal();
        },
        &query);
    if (!loop_->wait(server)) {
      return fail(Error(loop_->last_error()).context("output devices"));
    }
    pa_operation* sinks = pa_context_get_sink_info_list(
        loop_->context(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
          auto* q = static_cast<Query*>(data);
          // Called once for each sink, then once more with eol set, positive at the end of the
          // list and negative on an error. Either one ends the wait.
          if (eol == 0 && info != nullptr) {
            q->all.sinks.emplace_back(info->index, pulse::device_from_sink(*info));
          } else {
            q->loop->signal();
          }
        },
        &query);
    if (!loop_->wait(sinks)) {
      return fail(Error(loop_->last_error()).context("output devices"));
    }
    pa_operation* sources = pa_context_get_source_info_list(
        loop_->context(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
          auto* q = static_cast<Query*>(data);
          if (eol == 0 && info != nullptr) {
            q->all.sources.emplace_back(info->index, pulse::device_from_source(*info));
          } else {
            q->loop->signal();
          }
        },
        &query);
    if (!loop_->wait(sources)) {
      return fail(Error(loop_->last_error()).context("input devices"));
    }
    // The outputs keep the order in which the server listed the sinks.
    for (const auto& entry : query.all.sinks) {
      query.all.snapshot.outputs.push_back(entry.second);
    }
    for (const auto& entry : query.all.sources) {
      query.all.snapshot.inputs.push_back(entry.second);
    }
    return std::move(query.all);
  }

  static void on_server_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                              void* data) {
    auto* self = static_cast<PulseDevices*>(data);
    auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_operation* op = nullptr;
    // A server event does not say what changed, so both default names are read again and compared
    // in on_server_info.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      op = pa_context_get_server_info(context, &PulseDevices::on_server_info, self);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
      bool output = facility == PA_SUBSCRIPTION_EVENT_SINK;
      // A removed device can no longer be queried; its id comes from the cache. New and changed
      // devices take the same path, and remember() tells them apart.
      if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        self->forget(output ? self->sinks_ : self->sources_, index,
                     output ? Direction::output : Direction::input);
      } else if (output) {
        op = pa_context_get_sink_info_by_index(context, index, &PulseDevices::on_sink_info, self);
      } else {
        op = pa_context_get_source_info_by_index(context, index, &PulseDevices::on_source_info, self);
      }
    }
    // Still null after a removal, for other facilities, or when the query could not be sent.
    // Giving up the reference does not cancel the query.
    if (op != nullptr) {
      pa_operation_unref(op);
    }
  }

  static void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* data) {
    // A device that left before the reply came gives an error call without info, which is passed
    // over; its removal event clears the cache.
    if (eol == 0 && info != nullptr) {
      auto* self = static_cast<PulseDevices*>(data);
      self->remember(self->sinks_, info->index, pulse::device_from_sink(*info));
    }
  }

  static void on_source_info(pa_context*, const pa_source_info* info, int eol, void* data) {
    if (eol == 0 && info != nullptr) {
      auto* self = static_cast<PulseDevices*>(data);
      self->remember(self->sources_, info->index, pulse::device_from_source(*info));
    }
  }

  static void on_server_info(pa_context*, const pa_server_info* info, void* data) {
    if (info == nullptr) {
      return;
    }
    auto* self = static_cast<PulseDevices*>(data);
    std::string input = info->default_source_name != nullptr ? info->default_source_name : "";
    std::string output = info->default_sink_name != nullptr ? info->default_sink_name : "";
    // The two directions are compared separately, so one server event can post no event, one or
    // two. If the default goes away, the event carries an empty id.
    if (input != self->default_input_) {
      self->default_input_ = input;
      self->events_.post({DeviceEvent::Kind::default_changed, Direction::input, input});
    }
    if (output != self->default_output_) {
      self->default_output_ = output;
      self->events_.post({DeviceEvent::Kind::default_changed, Direction::output, output});
    }
  }

  // Posts "added" for an unknown index and "changed" only when the stored record differs. A volume
  // change brings a server event too, but no field filled from the server holds the volume, so it
  // ends here without a post.
  void remember(std::map<std::uint32_t, DeviceInfo>& cache, std::uint32_t index, DeviceInfo device) {
    auto it = cache.find(index);
    if (it == cache.end()) {
      // The id is read for the event before the device is moved into the cache.
      events_.post({DeviceEvent::Kind::added, device.direction, device.id});
      cache.emplace(index, std::move(device));
    } else if (it->second != device) {
      events_.post({DeviceEvent::Kind::changed, device.direction, device.id});
      it->second = std::move(device);
    }
  }

  // An index that is not cached posts nothing, so a second removal of the same device is silent.
  void forget(std::map<std::uint32_t, DeviceInfo>& cache, std::uint32_t index, Direction direction) {
    auto it = cache.find(index);
    if (it != cache.end()) {
      // Posted before the erase, which destroys the id.
      events_.post({DeviceEvent::Kind::removed, direction, it->second.id});
      cache.erase(it);
    }
  }

  std::string client_name_;
  std::unique_ptr<Loop> loop_;
  EventDispatcher events_;
  std::map<std::uint32_t, DeviceInfo> sinks_;
  std::map<std::uint32_t, DeviceInfo> sources_;
  std::string default_input_;
  std::string default_output_;
};

}  // namespace

Result<std::unique_ptr<AudioDevices>> connect_pulse_audio(const std::string& client_name) {
  auto loop = Loop::connect({client_name, "brelk-audio-devices", false});
  if (!loop) {
    return fail(loop.error());
  }
  auto devices = std::make_unique<PulseDevices>(client_name, std::move(*loop));
  // On failure the devices object is destroyed on return, and its destructor closes the
  // connection.
  if (auto ok = devices->start_watching(); !ok) {
    return fail(ok.error());
  }
  return devices;
}

}  // namespace brelk::audio
