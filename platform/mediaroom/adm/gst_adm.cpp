/*
 * Runs the sound server's devices through two GStreamer pipelines, one for capture and one for
 * playout, and counts the users that keep them available. Microphone sound goes from an appsink
 * through a reader thread, which cuts it into 10 ms frames, into a slot holding the current track.
 * Received sound goes the other way: the playout pipeline asks for data and a callback takes the
 * next 10 ms from the mix. Slot and mix outlive the pipelines, so changing a device replaces a
 * pipeline without touching the track or the sources. Devices can be listed, selected and opened
 * only between the first acquisition and the last release.
 */
#include "platform/mediaroom/adm/gst_adm.h"

#include <fmt/format.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "base/log/log.h"
#include "base/runtime/thread_name.h"
#include "platform/glib/glib_ptr.h"
#include "platform/mediaroom/adm/playout_mix.h"
#include "platform/mediaroom/audio_frame.h"
#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/peer/gst_engine.h"

namespace brelk::mediaroom {

namespace {

constexpr std::string_view kLogTarget = "brelk_mediaroom::adm";
constexpr const char* kCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";
// What the sound server holds for us each way: four 10 ms periods.
constexpr gint64 kDeviceBufferUs = 40'000;
constexpr gint64 kDevicePeriodUs = 10'000;
// A member's sound that runs ahead of the speaker keeps at most 200 ms.
constexpr std::size_t kHeldPlayoutSamples = kSampleRate / 5;

using DeviceList = std::vector<GstObjectPtr<GstDevice>>;

// Follows the sound server's devices while the module is in use: one connection for all listings.
GstObjectPtr<GstDeviceMonitor> start_device_monitor() {
  GstObjectPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
  GstCapsPtr caps(gst_caps_from_string("audio/x-raw"));
  // The filters add up: a device is listed if it matches either of them, so one monitor serves
  // both directions and list_devices sorts them out by class.
  gst_device_monitor_add_filter(monitor.get(), "Audio/Source", caps.get());
  gst_device_monitor_add_filter(monitor.get(), "Audio/Sink", caps.get());
  if (!gst_device_monitor_start(monitor.get())) {
    return nullptr;
  }
  return monitor;
}

DeviceList list_devices(GstDeviceMonitor* monitor, const char* device_class) {
  DeviceList out;
  if (monitor == nullptr) {
    return out;
  }
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* item = devices; item != nullptr; item = item->next) {
    GstObjectPtr<GstDevice> device(GST_DEVICE(item->data));  // the list's reference becomes ours
    if (gst_device_has_classes(device.get(), device_class)) {
      out.push_back(std::move(device));
    }
  }
  // Frees only the list's cells. The devices are already owned by the pointers above, which drop
  // those of another class at the end of their turn.
  g_list_free(devices);
  return out;
}

std::vector<std::string> device_names(const DeviceList& devices) {
  std::vector<std::string> names;
  for (const auto& device : devices) {
    glib::CharPtr name(gst_device_get_display_name(device.get()));
    // A device without a name still gets an entry, an empty one, because positions here must match
    // the positions in list_devices that select() takes as indexes.
    names.emplace_back(name ? name.get() : "");
  }
  return names;
}

void set_if_present(GstElement* element, const char* property, gint64 value) {
  // A listed device may create an element of another kind than pulsesrc or pulsesink, and GLib
  // complains about setting a property the object lacks. The value is passed as gint64 because
  // g_object_set reads its variable arguments by the property's type, so a property of another
  // width would not fit here.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), property) != nullptr) {
    g_object_set(element, property, value, nullptr);
  }
}

// The device's element, or the sound server's default device.
GstElement* device_element(const GstObjectPtr<GstDevice>& device, const char* default_factory) {
  GstElement* element = device ? gst_device_create_element(device.get(), nullptr)
                               : gst_element_factory_make(default_factory, nullptr);
  if (element != nullptr) {
    set_if_present(element, "buffer-time", kDeviceBufferUs);
    set_if_present(element, "latency-time", kDevicePeriodUs);
  }
  return element;
}

// A pipeline of `first`, a conversion to or from our caps, and `last`, running.
GstObjectPtr<GstElement> start_pipeline(const char* name, GstElement* first, GstElement* last) {
  GstObjectPtr<GstElement> pipeline(gst_pipeline_new(name));
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  if (!pipeline || first == nullptr || last == nullptr || convert == nullptr || resample == nullptr ||
      filter == nullptr) {
    for (GstElement* e : {first, last, convert, resample, filter}) {
      if (e != nullptr) {
        // These elements are in no bin yet and still carry a floating reference. Sinking it and
        // then dropping it frees them, so the caller hands over `first` and `last` even when this
        // fails.
        gst_object_unref(gst_object_ref_sink(e));
      }
    }
    return nullptr;
  }
  GstCapsPtr caps(gst_caps_from_string(kCaps));
  g_object_set(filter, "caps", caps.get(), nullptr);
  // From here the pipeline owns all five elements, and releasing the pipeline is enough to free
  // them.
  gst_bin_add_many(GST_BIN(pipeline.get()), first, convert, resample, filter, last, nullptr);
  // Capture converts after the device and before our caps; playout after our caps.
  const bool capture = GST_IS_APP_SINK(last);
  const bool linked = capture ? gst_element_link_many(first, convert, resample, filter, last, nullptr)
                              : gst_element_link_many(first, filter, convert, resample, last, nullptr);
  // A state change that goes on asynchronously counts as started; only an outright failure ends
  // here. The pipeline must be back in the NULL state before its last reference goes, as GStreamer
  // requires.
  if (!linked || gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return nullptr;
  }
  return pipeline;
}

// The microphone's frames go here; taking the track out waits for a push under way.
class TrackSlot {
 public:
  void set(std::shared_ptr<LocalAudioTrack> track) {
    std::lock_guard lock(mutex_);
    track_ = std::move(track);
  }
  void push(const AudioFrame& frame) {
    // The lock is held during the track's push, so once set() returns, the former track gets no
    // further frame from here. For the same reason a track must not call set() on this slot from
    // its push(): the mutex is not recursive.
    std::lock_guard lock(mutex_);
    if (track_) {
      // A frame the track does not take (muted) is simply not sent.
      (void)track_->push(frame);
    }
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<LocalAudioTrack> track_;
};

// Captures one recording device into 10 ms frames for the track slot.
class Recorder {
 public:
  static std::unique_ptr<Recorder> start(const GstObjectPtr<GstDevice>& device,
                                         std::shared_ptr<TrackSlot> slot) {
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (sink != nullptr) {
      // With ten buffers waiting, the oldest is dropped for a new one, so a slow reader loses old
      // sound instead of falling further behind the microphone.
      g_object_set(sink, "sync", FALSE, "max-buffers", 10U, "drop", TRUE, nullptr);
    }
    auto pipeline = start_pipeline("brelk-adm-recording", device_element(device, "pulsesrc"), sink);
    if (!pipeline) {
      return nullptr;
    }
    return std::make_unique<Recorder>(std::move(pipeline), sink, std::move(slot));
  }

  // The reader uses `sink` as a bare pointer that the pipeline keeps alive. Hence pipeline_ is
  // declared before reader_: it is in place when the thread starts, and the destructor joins the
  // thread before the pipeline goes.
  Recorder(GstObjectPtr<GstElement> pipeline, GstElement* sink, std::shared_ptr<TrackSlot> slot)
      : pipeline_(std::move(pipeline)),
        reader_("brelk-adm-recording", [sink, slot = std::move(slot)](std::stop_token stop) {
          read(stop, GST_APP_SINK(sink), *slot);
        }) {}

  ~Recorder() {
    reader_.request_stop();
    if (reader_.joinable()) {
      reader_.join();
    }
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }

 private:
  static void read(const std::stop_token& stop, GstAppSink* sink, TrackSlot& slot) {
    AudioFrame frame{.samples = {}, .channels = 1};
    frame.samples.reserve(kSamplesPer10ms);
    while (!stop.stop_requested()) {
      // The 50 ms limit lets the loop look at the stop request even when the device delivers
      // nothing, which bounds how long the destructor waits in its join.
      GstSamplePtr sample(gst_app_sink_try_pull_sample(sink, 50 * GST_MSECOND));
      if (!sample) {
        continue;
      }
      GstBuffer* buffer = gst_sample_get_buffer(sample.get());
      GstMapInfo map;
      if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        continue;
      }
      const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
      for (gsize i = 0; i < map.size / sizeof(std::int16_t); ++i) {
        // Device buffers need not be 10 ms long, so a rest stays in `frame` for the next buffer.
        // At 48 kHz a frame is 480 samples: a buffer of 700 sends one frame and leaves 220, and
        // the next 260 samples complete the second.
        frame.samples.push_back(samples[i]);
        if (frame.samples.size() == static_cast<std::size_t>(kSamplesPer10ms)) {
          slot.push(frame);
          frame.samples.clear();
        }
      }
      gst_buffer_unmap(buffer, &map);
    }
  }

  GstObjectPtr<GstElement> pipeline_;
  rt::NamedThread reader_;
};

// Plays the mix on one playout device; the device's own pace asks for each next 10 ms.
class Player {
 public:
  static std::unique_ptr<Player> start(const GstObjectPtr<GstDevice>& device,
                                       std::shared_ptr<PlayoutMix> mix) {
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    GstElement* sink = device_element(device, "pulsesink");
    // The player exists before its pipeline because the callback gets its address and may run on a
    // streaming thread before start_pipeline returns. Moving the unique_ptr later leaves that
    // address unchanged.
    auto player = std::make_unique<Player>(std::move(mix));
    if (source != nullptr) {
      GstCapsPtr caps(gst_caps_from_string(kCaps));
      // The queue limit is two frames: 2 * 480 samples * 2 bytes = 1920 bytes, or 20 ms at 48 kHz
      // mono. The cast matters, since the property is read as a 64-bit value from the variable
      // arguments.
      g_object_set(source, "caps", caps.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp",
                   TRUE, "max-bytes", static_cast<guint64>(2 * kSamplesPer10ms * sizeof(std::int16_t)),
                   nullptr);
      GstAppSrcCallbacks callbacks{};
      callbacks.need_data = &Player::on_need_data;
      gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, player.get(), nullptr);
    }
    if (sink != nullptr) {
      // The sound server's buffer paces the mix: no clock of ours in between.
      g_object_set(sink, "sync", FALSE, nullptr);
    }
    player->pipeline_ = start_pipeline("brelk-adm-playout", source, sink);
    if (!player->pipeline_) {
      return nullptr;
    }
    return player;
  }

  explicit Player(std::shared_ptr<PlayoutMix> mix) : mix_(std::move(mix)) {}
  ~Player() {
    if (pipeline_) {
      // Going to NULL stops the streaming threads, so no callback can reach this object or its mix
      // after the destructor.
      gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    }
  }

 private:
  static void on_need_data(GstAppSrc* source, guint /*length*/, gpointer self) {
    auto& player = *static_cast<Player*>(self);
    const auto samples = player.mix_->take(kSamplesPer10ms);
    const gsize bytes = samples.size() * sizeof(std::int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, samples.data(), bytes);
    GST_BUFFER_DURATION(buffer) = 10 * GST_MSECOND;
    gst_app_src_push_buffer(source, buffer);  // takes the buffer
  }

  std::shared_ptr<PlayoutMix> mix_;
  GstObjectPtr<GstElement> pipeline_;
};

// mutex_ guards the count, the switches, the chosen devices and both pipelines. slot_ and mix_ are
// set once at construction and used without it, so the reader and the playout callback do not wait
// for a device change.
class GstAdm final : public AdmProxy {
 public:
  bool acquire_platform_adm() override {
    if (auto engine = ensure_media_engine(); !engine) {
      LOG_WARN("adm: {}", engine.error().chain_text());
      return false;
    }
    for (const char* factory :
         {"pulsesrc", "pulsesink", "appsrc", "appsink", "audioconvert", "audioresample"}) {
      GstObjectPtr<GstElementFactory> found(gst_element_factory_find(factory));
      if (!found) {
        LOG_WARN("adm: the media engine has no {}", factory);
        return false;
      }
    }
    std::lock_guard lock(mutex_);
    // Only the step from 0 to 1 starts the monitor. If that fails the count stays 0, so a failed
    // acquisition must not be paired with a release.
    if (refs_ == 0) {
      monitor_ = start_device_monitor();
      if (!monitor_) {
        LOG_WARN("adm: the sound server's devices cannot be listed");
        return false;
      }
    }
    ++refs_;
    return true;
  }

  void release_platform_adm() override {
    // Declared outside the locked block so that joining the reader and stopping the pipelines
    // happen after the mutex is free, at the end of the function.
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<Player> player;
    {
      std::lock_guard lock(mutex_);
      // A release with no users left is ignored, and one of several users leaving only lowers the
      // count: from 2 to 1 everything keeps running.
      if (refs_ == 0 || --refs_ > 0) {
        return;
      }
      recording_ = playout_ = false;
      recorder = std::move(recorder_);
      player = std::move(player_);
      // Forgetting the choice makes the next user start on the default devices.
      mic_.reset();
      speaker_.reset();
      gst_device_monitor_stop(monitor_.get());
      monitor_.reset();
    }
    // The slot itself survives for the next acquisition but comes back empty, so the track has to
    // be set again then.
    slot_->set(nullptr);
    mix_->clear();
  }

  int platform_adm_ref_count() const override {
    std::lock_guard lock(mutex_);
    return refs_;
  }

  bool enable_recording(bool on) override {
    std::lock_guard lock(mutex_);
    // Without a user the switch stays off and no device is opened.
    recording_ = on && refs_ > 0;
    return restart_recorder();
  }

  bool enable_playout(bool on) override {
    std::lock_guard lock(mutex_);
    playout_ = on && refs_ > 0;
    return restart_player();
  }

  std::vector<std::string> recording_devices() override { return device_names(listed("Audio/Source")); }
  std::vector<std::string> playout_devices() override { return device_names(listed("Audio/Sink")); }

  Result<void> select_recording_device(std::size_t index) override {
    return select("Audio/Source", index, mic_, &GstAdm::restart_recorder, "recording");
  }
  Result<void> select_playout_device(std::size_t index) override {
    return select("Audio/Sink", index, speaker_, &GstAdm::restart_player, "playout");
  }

  // The sound server's devices have no effects of their own that this module could switch.
  bool builtin_available(BuiltinEffect /*effect*/) override { return false; }
  bool set_builtin(BuiltinEffect /*effect*/, bool /*on*/) override { return false; }

  void set_recording_track(std::shared_ptr<LocalAudioTrack> track) override { slot_->set(std::move(track)); }
  std::shared_ptr<PlayoutSource> add_playout_source() override { return mix_->add_source(); }

 private:
  Result<void> select(const char* device_class, std::size_t index, GstObjectPtr<GstDevice>& slot,
                      bool (GstAdm::*restart)(), std::string_view what) {
    // listed() takes and frees the mutex itself, so it has to run before the lock below. The index
    // counts in this fresh listing, which is empty while nobody holds the devices, so that every
    // index fails.
    auto devices = listed(device_class);
    if (index >= devices.size()) {
      return fail(fmt::format("no {} device {}", what, index));
    }
    std::lock_guard lock(mutex_);
    // The choice is kept even while that direction is switched off; the restart then opens nothing
    // and succeeds, and the next enable uses the device.
    slot = std::move(devices[index]);
    if (!(this->*restart)()) {
      return fail(fmt::format("the {} device could not be opened", what));
    }
    return {};
  }

  DeviceList listed(const char* device_class) {
    std::lock_guard lock(mutex_);
    return list_devices(monitor_.get(), device_class);
  }

  // Both run under the lock.
  bool restart_recorder() {
    // The old recorder goes first, its thread joined and its device closed, before a new one
    // opens, so two readers never feed the slot at once.
    recorder_.reset();
    if (recording_) {
      recorder_ = Recorder::start(mic_, slot_);
    }
    return !recording_ || recorder_ != nullptr;
  }
  bool restart_player() {
    player_.reset();
    if (playout_) {
      player_ = Player::start(speaker_, mix_);
    }
    return !playout_ || player_ != nullptr;
  }

  mutable std::mutex mutex_;
  int refs_ = 0;
  bool recording_ = false;
  bool playout_ = false;
  GstObjectPtr<GstDeviceMonitor> monitor_;
  GstObjectPtr<GstDevice> mic_;
  GstObjectPtr<GstDevice> speaker_;
  std::shared_ptr<TrackSlot> slot_ = std::make_shared<TrackSlot>();
  std::shared_ptr<PlayoutMix> mix_ = std::make_shared<PlayoutMix>(kHeldPlayoutSamples);
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Player> player_;
};

}  // namespace

std::shared_ptr<AdmProxy> make_gst_adm() {
  return std::make_shared<GstAdm>();
}

}  // namespace brelk::mediaroom
