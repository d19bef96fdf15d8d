/*
 * Keeps device lists, subscribers, open streams and scripted failures in one mutex-guarded block,
 * shared by the fake and the streams it returns. Opening a stream adds an entry under a fresh id,
 * and destroying the stream object erases it. The scripting calls pick their targets from these
 * entries, copy the callbacks under the lock and run them after releasing it, since the mutex is
 * not recursive and a callback may call back into the fake.
 */
#include "platform/audio/fake_audio_devices.h"

#include <algorithm>

namespace brelk::audio {

struct FakeAudioDevices::Shared {
  struct Capture {
    std::string device;
    StreamConfig config;
    CaptureCallbacks callbacks;
    bool started = false;
    // Set by a stream event other than `moved` and never cleared; such a stream gets no more data
    // or events and cannot be started again.
    bool ended = false;
  };
  struct Playback {
    std::string device;
    StreamConfig config;
    PlaybackCallbacks callbacks;
    bool started = false;
    bool ended = false;
  };
  // Has no started flag: an application capture runs from the moment its entry is added until the
  // entry is erased.
  struct App {
    AppAudioTarget target;
    AppAudioCallbacks callbacks;
  };

  mutable std::mutex mutex;
  DeviceSnapshot devices;
  std::optional<Error> snapshot_failure;
  std::optional<Error> open_failure;
  std::optional<std::string> raw_refusal;
  // One counter serves subscribers, captures, playbacks and application captures, so ids are not
  // reused and each map iterates in order of creation.
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void(const DeviceEvent&)>> subscribers;
  std::map<std::uint64_t, Capture> captures;
  std::map<std::uint64_t, Playback> playbacks;
  std::map<std::uint64_t, App> apps;
  std::vector<StreamOptions> openings;
};

namespace {

using Shared = FakeAudioDevices::Shared;

OpenReport report_for(const StreamOptions& options, Direction direction,
                      const std::optional<std::string>& raw_refusal) {
  OpenReport report;
  report.device_id = options.device_id;
  report.config = options.config;
  if (options.raw) {
    // Output never gets raw mode here, while input gets it unless a refusal is set. An output
    // stream asking for raw mode with no refusal set thus reports `unavailable` with the text
    // "fake".
    const bool refused = direction == Direction::output || raw_refusal;
    report.raw = refused ? RawOutcome::unavailable : RawOutcome::no_filter;
    report.raw_text = raw_refusal.value_or("fake");
  }
  report.ducking = options.duck_others ? DuckingOutcome::ducks_others : DuckingOutcome::opted_out;
  report.ducking_text = "fake";
  if (options.realtime) {
    report.realtime = RealtimeOutcome::unavailable;
    report.realtime_text = "fake";
  }
  return report;
}

// `Member` points to the map in Shared that holds the stream's entry, so one template serves
// captures and playbacks. The entry is added before the stream object is built and erased only by
// its destructor, which is why `at` in start() finds it.
template <typename Interface, auto Member>
class FakeStream final : public Interface {
 public:
  FakeStream(std::shared_ptr<Shared> shared, std::uint64_t id, OpenReport report)
      : shared_(std::move(shared)), id_(id), report_(std::move(report)) {}
  ~FakeStream() override {
    std::lock_guard lock(shared_->mutex);
    ((*shared_).*Member).erase(id_);
  }
  Result<void> start() override {
    std::lock_guard lock(shared_->mutex);
    auto& entry = ((*shared_).*Member).at(id_);
    if (entry.ended) {
      return fail("the stream has ended");
    }
    entry.started = true;
    return {};
  }
  const OpenReport& report() const override { return report_; }
  std::uint64_t glitches() const override { return 0; }

 private:
  std::shared_ptr<Shared> shared_;
  std::uint64_t id_;
  OpenReport report_;
};

class FakeApp final : public AppAudioCapture {
 public:
  FakeApp(std::shared_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
  ~FakeApp() override { stop(); }
  // Erasing an id that is already gone does nothing, so an explicit stop() followed by the
  // destructor works.
  void stop() override {
    std::lock_guard lock(shared_->mutex);
    shared_->apps.erase(id_);
  }
  AppAudioStatus status() const override {
    std::lock_guard lock(shared_->mutex);
    return {"fake", shared_->apps.contains(id_) ? 1u : 0u};
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::uint64_t id_;
};

std::vector<DeviceInfo>& list_of(DeviceSnapshot& snapshot, Direction direction) {
  return direction == Direction::input ? snapshot.inputs : snapshot.outputs;
}

}  // namespace

FakeAudioDevices::FakeAudioDevices() : shared_(std::make_shared<Shared>()) {}
FakeAudioDevices::~FakeAudioDevices() = default;

void FakeAudioDevices::set_devices(DeviceSnapshot snapshot) {
  std::lock_guard lock(shared_->mutex);
  shared_->devices = std::move(snapshot);
}

void FakeAudioDevices::add_device(DeviceInfo device) {
  DeviceEvent event{DeviceEvent::Kind::added, device.direction, device.id};
  {
    std::lock_guard lock(shared_->mutex);
    list_of(shared_->devices, device.direction).push_back(std::move(device));
  }
  post(event);
}

// The event goes out even when no device has this id. The default id and the streams open on the
// device stay as they are; stream_event() is what ends streams.
void FakeAudioDevices::remove_device(Direction direction, const std::string& id) {
  {
    std::lock_guard lock(shared_->mutex);
    auto& list = list_of(shared_->devices, direction);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const DeviceInfo& d) { return d.id == id; }),
               list.end());
  }
  post({DeviceEvent::Kind::removed, direction, id});
}

void FakeAudioDevices::set_default(Direction direction, std::optional<std::string> id) {
  {
    // `id` is copied rather than moved because the event below reads it too; a cleared default is
    // reported there as an empty id.
    std::lock_guard lock(shared_->mutex);
    (direction == Direction::input ? shared_->devices.default_input : shared_->devices.default_output) = id;
  }
  post({DeviceEvent::Kind::default_changed, direction, id.value_or("")});
}

// Stays in force for every snapshot() until called with nullopt, unlike an open failure, which is
// used up by one opening.
void FakeAudioDevices::fail_snapshot(std::optional<Error> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->snapshot_failure = std::move(error);
}

// Holds one error at a time: a second call before the next opening replaces the first.
void FakeAudioDevices::fail_next_open(Error error) {
  std::lock_guard lock(shared_->mutex);
  shared_->open_failure = std::move(error);
}

void FakeAudioDevices::refuse_raw(std::optional<std::string> reason) {
  std::lock_guard lock(shared_->mutex);
  shared_->raw_refusal = std::move(reason);
}

// Locks the mutex itself, so the openers must call it before they take the lock.
std::optional<Error> FakeAudioDevices::take_open_failure() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->open_failure, std::nullopt);
}

std::size_t FakeAudioDevices::open_captures() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->captures.size();
}

std::size_t FakeAudioDevices::open_playbacks() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->playbacks.size();
}

bool FakeAudioDevices::deliver(const std::string& device_id, std::span<const std::byte> bytes) {
  // Config and callback are copied, so the calls below stay valid even if one of them destroys a
  // stream.
  std::vector<std::pair<StreamConfig, std::function<void(const SampleBlock&)>>> targets;
  {
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, c] : shared_->captures) {
      // A stream whose period size differs from `bytes` is skipped without an error; if no other
      // stream matches, the result is false.
      if (c.device == device_id && c.started && !c.ended && c.callbacks.on_data &&
          bytes.size() == c.config.period_bytes()) {
        targets.emplace_back(c.config, c.callbacks.on_data);
      }
    }
  }
  for (auto& [config, on_data] : targets) {
    on_data(SampleBlock{config.format, config.channels, config.period_frames(), bytes});
  }
  return !targets.empty();
}

std::vector<std::vector<std::byte>> FakeAudioDevices::render(const std::string& device_id) {
  std::vector<std::pair<StreamConfig, std::function<void(const MutableSampleBlock&)>>> targets;
  {
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, p] : shared_->playbacks) {
      if (p.device == device_id && p.started && !p.ended && p.callbacks.on_fill) {
        targets.emplace_back(p.config, p.callbacks.on_fill);
      }
    }
  }
  std::vector<std::vector<std::byte>> rendered;
  for (auto& [config, on_fill] : targets) {
    // Starts zeroed, so bytes the callback leaves alone come out as zero.
    std::vector<std::byte> buffer(config.period_bytes());
    on_fill(MutableSampleBlock{config.format, config.channels, config.period_frames(), buffer});
    rendered.push_back(std::move(buffer));
  }
  return rendered;
}

void FakeAudioDevices::stream_event(const std::string& device_id, const StreamEvent& event) {
  std::vector<std::function<void(const StreamEvent&)>> targets;
  {
    std::lock_guard lock(shared_->mutex);
    // Every kind but `moved` ends the stream. The flag is set before the callbacks run, so a
    // start() called from on_event already fails.
    bool ends = event.kind != StreamEvent::Kind::moved;
    for (auto& [id, c] : shared_->captures) {
      if (c.device == device_id && !c.ended) {
        c.ended = ends;
        targets.push_back(c.callbacks.on_event);
      }
    }
    for (auto& [id, p] : shared_->playbacks) {
      if (p.device == device_id && !p.ended) {
        p.ended = ends;
        targets.push_back(p.callbacks.on_event);
      }
    }
  }
  for (auto& on_event : targets) {
    if (on_event) {
      on_event(event);
    }
  }
}

std::vector<StreamOptions> FakeAudioDevices::openings() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->openings;
}

void FakeAudioDevices::app_block(std::span<const std::int16_t> block) {
  std::vector<std::function<void(std::span<const std::int16_t>)>> targets;
  {
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, app] : shared_->apps) {
      targets.push_back(app.callbacks.on_block);
    }
  }
  for (auto& on_block : targets) {
    if (on_block) {
      on_block(block);
    }
  }
}

std::vector<AppAudioTarget> FakeAudioDevices::app_targets() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<AppAudioTarget> targets;
  for (const auto& [id, app] : shared_->apps) {
    targets.push_back(app.target);
  }
  return targets;
}

Result<DeviceSnapshot> FakeAudioDevices::snapshot() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->snapshot_failure) {
    return fail(*shared_->snapshot_failure);
  }
  return shared_->devices;
}

Subscription FakeAudioDevices::subscribe(std::function<void(const DeviceEvent&)> on_event) {
  std::lock_guard lock(shared_->mutex);
  std::uint64_t id = shared_->next_id++;
  shared_->subscribers.emplace(id, std::move(on_event));
  // The weak pointer lets a subscription outlive the shared state; cancelling then does nothing.
  return Subscription([weak = std::weak_ptr<Shared>(shared_), id] {
    if (auto shared = weak.lock()) {
      std::lock_guard guard(shared->mutex);
      shared->subscribers.erase(id);
    }
  });
}

// Must be called without the mutex held. The list is fixed before the first call, so a subscriber
// added by a callback waits for the next event. Callbacks run in order of subscription, on the
// calling thread.
void FakeAudioDevices::post(const DeviceEvent& event) {
  std::vector<std::function<void(const DeviceEvent&)>> targets;
  {
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, fn] : shared_->subscribers) {
      targets.push_back(fn);
    }
  }
  for (auto& fn : targets) {
    fn(event);
  }
}

Result<std::unique_ptr<CaptureStream>> FakeAudioDevices::open_capture(const StreamOptions& options,
                                                                      CaptureCallbacks callbacks) {
  // A failed opening returns before anything is recorded, so it takes no id and does not appear in
  // openings().
  if (auto failure = take_open_failure()) {
    return fail(std::move(*failure).context("open capture"));
  }
  std::lock_guard lock(shared_->mutex);
  std::uint64_t id = shared_->next_id++;
  shared_->openings.push_back(options);
  shared_->captures.emplace(id, Shared::Capture{options.device_id, options.config, std::move(callbacks)});
  // The report is fixed here with the refusal now in force, read while the lock is still held; a
  // later refuse_raw() does not alter it.
  return std::make_unique<FakeStream<CaptureStream, &Shared::captures>>(
      shared_, id, report_for(options, Direction::input, shared_->raw_refusal));
}

Result<std::unique_ptr<PlaybackStream>> FakeAudioDevices::open_playback(const StreamOptions& options,
                                                                        PlaybackCallbacks callbacks) {
  if (auto failure = take_open_failure()) {
    return fail(std::move(*failure).context("open playback"));
  }
  std::lock_guard lock(shared_->mutex);
  std::uint64_t id = shared_->next_id++;
  shared_->openings.push_back(options);
  shared_->playbacks.emplace(id, Shared::Playback{options.device_id, options.config, std::move(callbacks)});
  return std::make_unique<FakeStream<PlaybackStream, &Shared::playbacks>>(
      shared_, id, report_for(options, Direction::output, shared_->raw_refusal));
}

// Uses up the same scripted failure as the stream openers but adds nothing to openings();
// app_targets() shows the target for as long as the capture runs.
Result<std::unique_ptr<AppAudioCapture>> FakeAudioDevices::start_app_capture(const AppAudioTarget& target,
                                                                             AppAudioCallbacks callbacks) {
  if (auto failure = take_open_failure()) {
    return fail(std::move(*failure).context("application sound"));
  }
  std::lock_guard lock(shared_->mutex);
  std::uint64_t id = shared_->next_id++;
  shared_->apps.emplace(id, Shared::App{target, std::move(callbacks)});
  return std::make_unique<FakeApp>(shared_, id);
}

}  // namespace brelk::audio
