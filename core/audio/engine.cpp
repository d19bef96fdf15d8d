/*
 * Opens, re-opens and closes the microphone and the output, and gathers what the rest of the
 * program asks about them. Users are counted per side: the first opens the device and the last
 * closes it, each side having one lock for whole openings and closings and another for its slot.
 * Stream callbacks and device events only leave a request, which the Reopener's thread turns into
 * a restart. Audio frames pass through the shared state, which the feeds hold as well; settings,
 * echo mode and raw mode are read from it at every opening.
 */
#include "core/audio/engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/env/env.h"
#include "base/log/log.h"
#include "base/text/text.h"
#include "core/audio/bench_mic.h"
#include "core/audio/bench_speaker.h"
#include "core/audio/bench_wav.h"
#include "core/audio/capture_chain.h"
#include "core/audio/capture_feed.h"
#include "core/audio/device_list.h"
#include "core/audio/echo_control.h"
#include "core/audio/processing_delay.h"
#include "core/audio/renderer.h"
#include "core/audio/tones.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::audio";

using namespace std::chrono_literals;

using records::AudioStatus;
using records::Policy;

// Takes one from a counter that is above 0; two releases racing at 1 cannot wrap it.
bool saturating_decrement(std::atomic<std::uint64_t>& counter, std::uint64_t& left) {
  // A failed exchange loads the current value into `seen`, so the check for 0 is made again before
  // every attempt. `left` is written only on success.
  std::uint64_t seen = counter.load();
  do {
    if (seen == 0) {
      return false;
    }
  } while (!counter.compare_exchange_weak(seen, seen - 1));
  left = seen - 1;
  return true;
}

// Counts a user in; opens the device when it is not open (first user, or an earlier opening failed). A
// failed opening takes the count back.
template <class Slot, class Start>
Result<void> acquire_device(std::atomic<std::uint64_t>& users, std::mutex& slot_mutex,
                            const std::unique_ptr<Slot>& slot, Start start) {
  // A later user trusts the slot, not the count: the count may be above 0 while the slot is empty,
  // because an earlier opening failed or is still going on. The first user does not look and
  // always opens; the start functions empty the slot themselves.
  if (users.fetch_add(1) != 0) {
    std::lock_guard lock(slot_mutex);
    if (slot) {
      return {};
    }
  }
  if (auto opened = start(); !opened) {
    // Takes back only this caller's count, so the next user tries the opening again.
    std::uint64_t left = 0;
    saturating_decrement(users, left);
    return opened;
  }
  return {};
}

// Closes the device when nobody uses it, under its opening lock, so an opening that raced with the last
// release cannot leave the device open.
template <class Slot>
void drop_if_unused(std::mutex& open_lock, const std::atomic<std::uint64_t>& users, std::mutex& slot_mutex,
                    std::unique_ptr<Slot>& slot) {
  std::lock_guard open(open_lock);
  // Checked after the open lock is held: a user who came in meanwhile has raised the count, and
  // the device stays.
  if (users.load() != 0) {
    return;
  }
  // Declared before the slot lock, so it is destroyed after that lock is released: closing a
  // device may take time, and readers of the slot need not wait for it. The open lock is still
  // held then.
  std::unique_ptr<Slot> closing;
  std::lock_guard lock(slot_mutex);
  closing = std::move(slot);
}

std::string denoise_name(records::NoiseMode mode) {
  using records::NoiseMode;
  switch (mode) {
    case NoiseMode::off:
      return "off";
    case NoiseMode::classic:
      return "webrtc";
    case NoiseMode::standard:
      return "mumble-rnnoise";
    case NoiseMode::light:
      return "rnnoise";
    case NoiseMode::balanced:
      return "nsnet2";
    case NoiseMode::ai:
      return "dpdfnet2";
    case NoiseMode::strong:
      return "dfn";
  }
  // Reached only by a value outside the enumeration.
  return "off";
}

// Microseconds as milliseconds with two decimals, halves away from zero.
float denoise_ms(double mean_us) {
  // 1234 µs becomes 123.4, rounds to 123 and gives 1.23 ms; 1235 µs gives 1.24 ms.
  return static_cast<float>(std::round(mean_us / 10.0) / 100.0);
}

// Finds the bucket in which the 99th percentile falls and returns its upper edge, each bucket
// being 0.1 ms wide. With 150 frames in the first bucket, 48 in the second and 2 in the third, 198
// of the 200 are needed, and the answer is 0.2 ms.
float capture_p99_ms(const EngineShared& shared) {
  std::uint64_t n = 0;
  for (const auto& b : shared.capture_time_buckets) {
    n += b.load();
  }
  if (n == 0) {
    return 0;
  }
  // Rounded up, so a single frame gives 1 and not 0, which the first bucket would meet even when
  // empty.
  std::uint64_t t = (n * 99 + 99) / 100;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < shared.capture_time_buckets.size(); ++i) {
    sum += shared.capture_time_buckets[i].load();
    if (sum >= t) {
      return static_cast<float>(i + 1) * 0.1F;
    }
  }
  // The buckets are read twice without a lock, so the two passes may see different counts; this
  // answers if the target is not reached.
  return 12.8F;
}

}  // namespace

// --- bitrate ---

records::VoiceBitrate BitrateWatch::current() const {
  std::lock_guard lock(mutex_);
  return value_;
}

// Returns false, and tells nobody, when the bitrate is the one already held.
bool BitrateWatch::send(records::VoiceBitrate bitrate) {
  std::vector<std::function<void(records::VoiceBitrate)>> subscribers;
  {
    std::lock_guard lock(mutex_);
    if (bitrate == value_) {
      return false;
    }
    value_ = bitrate;
    // Copied so that the calls below run without the lock: a subscriber may then call current() or
    // subscribe() itself without a deadlock.
    subscribers = subscribers_;
  }
  for (auto& s : subscribers) {
    s(bitrate);
  }
  return true;
}

// A new subscriber is not told the present value; it hears of the next change and can ask
// current() for the rest.
void BitrateWatch::subscribe(std::function<void(records::VoiceBitrate)> on_change) {
  std::lock_guard lock(mutex_);
  subscribers_.push_back(std::move(on_change));
}

// --- slots ---

struct AudioEngine::InputSlot {
  std::unique_ptr<audio::CaptureStream> stream;
  std::unique_ptr<BenchMicFeed> bench;  // in place of a device
};

struct AudioEngine::OutputSlot {
  std::unique_ptr<audio::PlaybackStream> stream;
  std::unique_ptr<SpeakerBench> bench;  // in place of a device
};

// Re-opens a device on a thread of its own when its stream reports the device gone: stream callbacks
// may not open or drop streams themselves.
// A re-open that failed (the device not back yet), and an opening that took the system default because
// the chosen device was missing, are tried again when a device of that side appears or becomes the
// default: the chosen device plugged back in is where the sound goes again.
class AudioEngine::Reopener {
 public:
  explicit Reopener(AudioEngine& engine)
      : devices_watch_(engine.devices_.subscribe([&engine](const audio::DeviceEvent& event) {
          // Only these two events can bring back a missing device or change what the default is;
          // the others are ignored.
          if (event.kind != audio::DeviceEvent::Kind::added &&
              event.kind != audio::DeviceEvent::Kind::default_changed) {
            return;
          }
          const bool input = event.direction == audio::Direction::input;
          // A device that runs as chosen is left alone. Only a side that waits after a failed
          // re-open, or that fell back to the default, is asked for again.
          if ((input ? engine.input_waiting_ : engine.output_waiting_).load() ||
              (input ? engine.input_on_default_ : engine.output_on_default_).load()) {
            engine.request_reopen(input);
          }
        })),
        thread_("brelk-mic-reopen", [this, &engine](std::stop_token stop) { run(engine, stop); }) {}

 private:
  static void run(AudioEngine& engine, std::stop_token stop) {
    // Sleeps until a request comes and ends when a stop is asked for. One wake-up can carry both
    // sides, so both are checked.
    while (auto asked = engine.shared_->reopen.wait(stop)) {
      if (asked->input) {
        engine.restart_microphone_if_open();
      }
      if (asked->output) {
        engine.restart_output_if_open();
      }
    }
  }

  audio::Subscription devices_watch_;  // dropped before the thread, so no request comes after it
  rt::NamedThread thread_;             // stops (and is joined) when the reopener goes
};

// --- engine ---

AudioEngine::AudioEngine(audio::AudioDevices& devices, rt::Clock& clock,
                         std::shared_ptr<ProcessingStages> stages)
    : devices_(devices),
      shared_(std::make_shared<EngineShared>(clock, std::move(stages))),
      reopener_(std::make_unique<Reopener>(*this)) {}

AudioEngine::~AudioEngine() {
  // Goes first: its thread works on this engine and could otherwise open a device again after the
  // slots below were emptied.
  reopener_.reset();
  // Moved out under the slot locks but destroyed at the end of the destructor, when the locks are
  // free again.
  std::unique_ptr<InputSlot> input;
  std::unique_ptr<OutputSlot> output;
  {
    std::lock_guard lock(input_mutex_);
    input = std::move(input_);
  }
  {
    std::lock_guard lock(output_mutex_);
    output = std::move(output_);
  }
}

// A side that is closed or runs on the bench has no stream to ask, so its figure keeps the default
// value. The two slot locks are taken one after the other, not nested.
AudioEngine::DeviceGlitches AudioEngine::device_glitches() const {
  DeviceGlitches glitches;
  {
    std::lock_guard lock(input_mutex_);
    if (input_ && input_->stream) {
      glitches.capture_overflows = input_->stream->glitches();
    }
  }
  std::lock_guard lock(output_mutex_);
  if (output_ && output_->stream) {
    glitches.playback_underflows = output_->stream->glitches();
  }
  return glitches;
}

void AudioEngine::request_reopen(bool input) {
  shared_->reopen.request(input);
}

void AudioEngine::reopen_microphone_plain() {
  shared_->raw_refused.store(true);  // before the re-open, so it cannot choose raw mode again
  request_reopen(true);
}

Result<void> AudioEngine::acquire_microphone() {
  return acquire_device(mic_users_, input_mutex_, input_, [this] { return start_microphone(); });
}

// Only the release that brings the count to 0 closes the device; a release without a user is
// ignored. The meter is then set back by hand, so that mic_level() does not go on showing the last
// frame.
void AudioEngine::release_microphone() {
  std::uint64_t left = 0;
  if (!saturating_decrement(mic_users_, left) || left != 0) {
    return;
  }
  close_microphone_if_unused();
  std::lock_guard lock(shared_->meter_mutex);
  shared_->meter.db = -100;
  shared_->meter.peak_db = -100;
  shared_->meter.open = false;
}

void AudioEngine::close_microphone_if_unused() {
  drop_if_unused(open_lock_, mic_users_, input_mutex_, input_);
}

Result<void> AudioEngine::acquire_output() {
  return acquire_device(output_users_, output_mutex_, output_, [this] { return start_output(); });
}

void AudioEngine::release_output() {
  std::uint64_t left = 0;
  if (saturating_decrement(output_users_, left) && left == 0) {
    close_output_if_unused();
  }
}

void AudioEngine::close_output_if_unused() {
  drop_if_unused(output_open_lock_, output_users_, output_mutex_, output_);
}

// Decides whether to ask for raw mode: a refusal counts before everything, then a policy of on or
// off, and on automatic a trial. Without a trial, automatic means raw only if that mode is
// remembered for the device, so an unknown microphone opens plain. The device name must be set
// before the call, because the memory is searched by it.
bool AudioEngine::want_raw_mode(bool trial) {
  if (shared_->raw_refused.load()) {
    return false;
  }
  Policy policy = effective_raw_policy(settings_of(*shared_).input_raw);
  if (policy == Policy::auto_) {
    if (trial) {
      return true;
    }
    std::lock_guard lock(shared_->input_name_mutex);
    return shared_->mic_memory.remembered(shared_->input_device_name) == MicMode::Raw;
  }
  return policy == Policy::on;
}

// Closes what is open and opens the microphone that the settings name now, so it serves first
// openings and restarts alike. The open lock is held throughout, which keeps two openings, or an
// opening and a closing, from mixing. The slot is filled only after the stream has started, so a
// failure leaves it empty.
Result<void> AudioEngine::start_microphone() {
  std::lock_guard open(open_lock_);
  if (settings_of(*shared_).vad_enabled) {
    shared_->stages->preload_speech_model();
  }
  {
    // The old stream is moved out under the slot lock and destroyed at the end of this block,
    // before the chain is replaced and before the new device is opened.
    std::unique_ptr<InputSlot> closing;
    {
      std::lock_guard lock(input_mutex_);
      closing = std::move(input_);
    }
  }
  {
    std::lock_guard lock(shared_->chain_mutex);
    // A fresh chain, so that no filter or gain state of the previous device carries over.
    shared_->chain = CaptureChainState(*shared_->stages);
  }
  apply_echo_start_mode(*shared_);  // after the chain lock is released: it takes it
  shared_->input_band_hz.store(0);
  shared_->raw_probe_pending.store(false);
  // Taken and cleared in one step, so a requested trial is used for one opening only.
  bool trial = shared_->raw_probe_requested.exchange(false);
  if (auto bench = env::get("BRELK_BENCH_MIC")) {
    return open_bench_microphone(*bench, trial);
  }

  std::string wanted = settings_of(*shared_).input;
  FoundDevice found = find_audio_device(devices_.snapshot(), wanted, audio::Direction::input);
  if (!found.device) {
    return fail("нет микрофона");
  }
  const audio::DeviceInfo& device = *found.device;
  std::string name = device.name;
  if (settings_of(*shared_).noise == records::NoiseMode::strong) {
    shared_->stages->preload_denoiser_model();
  }
  {
    std::lock_guard lock(shared_->input_name_mutex);
    // Must come before want_raw_mode(), which looks the device up by this name.
    shared_->input_device_name = name;
  }
  shared_->input_raw.store(false);

  audio::StreamOptions options;
  // The default device is asked for by an empty id instead of its own.
  options.device_id = found.is_default ? "" : device.id;
  options.config = choose_stream_config(device, audio::Direction::input);
  options.raw = want_raw_mode(trial);
  options.duck_others = false;
  options.stream_name = "microphone";

  // Keeps the error text in the status as well; microphone_permission() searches that text to tell
  // a denied microphone from a missing one.
  auto set_error = [&](const Error& error) {
    std::lock_guard lock(status_mutex_);
    device_status_.host = std::string(kHostName);
    device_status_.input_error = error.chain_text();
    return fail(error);
  };
  if (!audio::is_stream_format(options.config.format)) {
    return set_error(Error("формат микрофона " + std::string(audio::format_name(options.config.format)) +
                           " не поддерживается"));
  }
  auto feed =
      CaptureFeed::create(options.config.rate, options.config.channels,
                          [shared = shared_](Frame& frame) { process_capture_frame(*shared, frame); });
  if (!feed) {
    return set_error(feed.error().context("open microphone"));
  }
  auto shared_feed = std::make_shared<CaptureFeed>(std::move(*feed));
  // The engine owns the stream that owns these callbacks, so a strong pointer would keep the
  // engine alive for good. The weak one requires the engine to be held by a shared_ptr; once the
  // engine is going, an event is only logged.
  std::weak_ptr<AudioEngine> self = weak_from_this();
  // Tells the event callback which mode the stream runs in. The callback is made before the mode
  // is known, so this stays false until the report has been read.
  auto running_raw = std::make_shared<std::atomic<bool>>(false);
  audio::CaptureCallbacks callbacks{
      [shared_feed](const audio::SampleBlock& block) { shared_feed->push(block.format, block.bytes); },
      [self, running_raw](const audio::StreamEvent& event) {
        LOG_WARN("audio input: {}", event.text.empty() ? std::string("device lost") : event.text);
        if (event.kind != audio::StreamEvent::Kind::moved) {
          if (auto engine = self.lock()) {
            if (running_raw->load()) {
              engine->reopen_microphone_plain();
            } else {
              engine->request_reopen(true);
            }
          }
        }
      }};
  auto stream = devices_.open_capture(options, std::move(callbacks));
  if (!stream) {
    return set_error(stream.error().context("open microphone"));
  }
  if (auto started = (*stream)->start(); !started) {
    return fail(started.error().context("start microphone"));
  }
  const audio::OpenReport& report = (*stream)->report();
  // Both outcomes count as raw: the processing was bypassed, or there was no filter to bypass.
  bool raw = report.raw == audio::RawOutcome::bypassed || report.raw == audio::RawOutcome::no_filter;
  shared_->input_raw.store(options.raw && raw);
  running_raw->store(options.raw && raw);
  // The stream is kept and used as the system gives it. Only a trial writes this to the memory;
  // without one the remembered mode stays as it was.
  if (options.raw && !raw) {
    LOG_WARN(
        "audio: microphone «{}» cannot be opened in the raw mode ({}) — opening it as the system gives it",
        name, report.raw_text);
    if (trial) {
      shared_->mic_memory.remember(name, MicMode::Plain);  // the trial showed raw mode is not to be had here
    }
  }
  {
    // The slot and opening-time locks are taken inside the status lock here, so code that needs
    // two of them must not take the status lock last while holding another.
    std::lock_guard lock(status_mutex_);
    {
      std::lock_guard slot(input_mutex_);
      input_ = std::make_unique<InputSlot>(InputSlot{std::move(*stream), nullptr});
    }
    {
      std::lock_guard stamp(shared_->opened_mutex);
      // For the first five seconds from here microphone_permission() answers "ok", because the
      // device may not have delivered any sound yet.
      shared_->opened_at = shared_->clock.now();
    }
    if (options.config.rate < 32000) {
      LOG_WARN("audio: microphone gives only {} Hz — narrowband (Bluetooth headset in call mode?)",
               options.config.rate);
    }
    LOG_INFO("audio: microphone «{}» {} Hz × {} ch{}", name, options.config.rate, options.config.channels,
             shared_->input_raw.load() ? ", raw mode (past the system's processing)" : "");
    device_status_.host = std::string(kHostName);
    // Goes up with every successful opening, so a reader can tell a re-opened microphone from the
    // one before, even under the same name.
    ++device_status_.input_generation;
    device_status_.input_rate = options.config.rate;
    device_status_.input_channels = options.config.channels;
    device_status_.input_name = name;
    device_status_.input_missing = found.fell_back;
    device_status_.input_error.reset();
  }
  // Set when the chosen device was missing; the Reopener then tries again as soon as a device
  // appears or the default changes.
  input_on_default_.store(found.fell_back);
  return {};
}

// Serves a sound file in place of a microphone; called by start_microphone() with the open lock
// held and the old slot already emptied.
Result<void> AudioEngine::open_bench_microphone(const std::string& bench_path, bool trial) {
  constexpr std::string_view kBenchName = "bench file";
  {
    std::lock_guard lock(shared_->input_name_mutex);
    shared_->input_device_name = std::string(kBenchName);  // the name the mode memory knows it by
  }
  auto raw_path = env::get("BRELK_BENCH_MIC_RAW");
  // Raw mode needs a file of its own here; without one the plain file is played, whatever the
  // policy says.
  bool raw = raw_path && want_raw_mode(trial);
  const std::string& path = raw ? *raw_path : bench_path;
  auto samples = read_bench_wav(path);
  if (!samples) {
    return fail(samples.error());
  }
  auto now = shared_->clock.now();
  // Set by the first bench opening whose file could be read, and kept for the life of the engine.
  if (!bench_epoch_) {
    bench_epoch_ = now;
  }
  // A re-open carries on where a feed running since the first opening would be.
  std::size_t start = static_cast<std::size_t>((now - *bench_epoch_) / 10ms) * kFrameSamples;
  LOG_INFO("audio: bench microphone {} ({:.1f} s, from {:.1f} s)", path,
           static_cast<double>(samples->size()) / kRate, static_cast<double>(start) / kRate);
  {
    std::lock_guard slot(input_mutex_);
    input_ = std::make_unique<InputSlot>(
        InputSlot{nullptr, std::make_unique<BenchMicFeed>(shared_, std::move(*samples), start)});
  }
  {
    std::lock_guard stamp(shared_->opened_mutex);
    shared_->opened_at = now;
  }
  shared_->input_raw.store(raw);
  std::lock_guard lock(status_mutex_);
  ++device_status_.input_generation;
  device_status_.input_rate = kRate;
  device_status_.input_channels = 1;
  device_status_.input_name = std::string(kBenchName);
  device_status_.input_missing = false;
  device_status_.input_error.reset();
  // The bench is not a fallback, so a device that appears must not cause a re-open.
  input_on_default_.store(false);
  return {};
}

// Opens nothing again: the loaded modes count from the next time a mode is chosen.
void AudioEngine::load_audio_state(const std::filesystem::path& folder) {
  shared_->mic_memory.load(folder);
  shared_->echo_memory.load(folder);
}

// Does nothing without users, except to end the waiting, so that later device events do not open a
// microphone nobody wants.
void AudioEngine::restart_microphone_if_open() {
  if (mic_users_.load() == 0) {
    input_waiting_.store(false);
    return;
  }
  input_waiting_.store(true);  // before the attempt, so whoever sees its failure sees the wait too
  auto opened = start_microphone();
  // Stays set after a failure; the next fitting device event, or the next change of settings, then
  // tries again.
  input_waiting_.store(!opened);
  if (!opened) {
    LOG_WARN("audio: reopen input: {}", opened.error().chain_text());
  }
  // The last user may have left between the count check above and the opening, and its own closing
  // found nothing new to close. This second look closes the device in that case.
  close_microphone_if_unused();
}

// Works as restart_microphone_if_open() does, with the output's own count, flags and locks.
void AudioEngine::restart_output_if_open() {
  if (output_users_.load() == 0) {
    output_waiting_.store(false);
    return;
  }
  // Set before the attempt, so a device event arriving during a failing opening already counts as
  // one to retry on.
  output_waiting_.store(true);
  auto opened = start_output();
  output_waiting_.store(!opened);
  if (!opened) {
    LOG_WARN("audio: reopen output: {}", opened.error().chain_text());
  }
  close_output_if_unused();
}

// Closes the present output and opens the one the settings name. Changing the output also concerns
// the microphone side: the echo canceller and its start mode depend on which output plays, so both
// are brought up to date before the new stream starts.
Result<void> AudioEngine::start_output() {
  std::lock_guard open(output_open_lock_);
  {
    std::unique_ptr<OutputSlot> closing;
    {
      std::lock_guard lock(output_mutex_);
      closing = std::move(output_);
    }
  }
  {
    std::lock_guard lock(shared_->output_limiter_mutex);
    // Both limiters are made anew, so that no gain reduction left from the old output is applied
    // to the first sounds on the new one.
    shared_->output_limiter = shared_->stages->playback_limiter();
  }
  {
    std::lock_guard lock(shared_->monitor_limiter_mutex);
    shared_->monitor_limiter = shared_->stages->playback_limiter();
  }
  if (auto bench = env::get("BRELK_BENCH_SPEAKER")) {
    return open_speaker_bench(*bench);
  }
  std::string wanted = settings_of(*shared_).output;
  FoundDevice found = find_audio_device(devices_.snapshot(), wanted, audio::Direction::output);
  if (!found.device) {
    return fail("нет устройства вывода звука");
  }
  const audio::DeviceInfo& device = *found.device;
  // Judged from the device's name and kind; audio_status() uses it to report whether echo control
  // is active under the automatic setting.
  shared_->output_is_headphones.store(looks_like_headphones(device.name, device.kind));
  bool renamed = false;
  {
    std::lock_guard lock(shared_->output_name_mutex);
    // Compared before it is overwritten, so re-opening the same output keeps the canceller that
    // has already adapted to it.
    renamed = shared_->current_output_name != device.name;
    shared_->current_output_name = device.name;
  }
  if (renamed) {
    std::lock_guard lock(shared_->echo_mutex);
    shared_->echo_module.reset();  // a new output needs a new echo canceller
  }
  // Needs the new name in place, because the echo memory is asked about the current output.
  apply_echo_start_mode(*shared_);

  audio::StreamOptions options;
  options.device_id = found.is_default ? "" : device.id;
  options.config = choose_stream_config(device, audio::Direction::output);
  options.duck_others = false;
  options.stream_name = "voice";

  // The status lock is taken only to write: `brelk_audio_status` on the window thread never waits for
  // the sound server.
  auto set_error = [&](const Error& error) {
    std::lock_guard status(status_mutex_);
    device_status_.output_error = error.chain_text();
    return fail(error);
  };
  if (!audio::is_stream_format(options.config.format)) {
    return set_error(Error("формат вывода " + std::string(audio::format_name(options.config.format)) +
                           " не поддерживается"));
  }
  auto feed =
      OutputFeed::create(shared_, options.config.rate, options.config.channels, options.config.format);
  if (!feed) {
    return set_error(feed.error().context("open output"));
  }
  auto shared_feed = std::make_shared<OutputFeed>(std::move(*feed));
  // Weak for the same reason as on the microphone side: the engine owns the stream and, through
  // it, this callback.
  std::weak_ptr<AudioEngine> self = weak_from_this();
  audio::PlaybackCallbacks callbacks{
      [shared_feed](const audio::MutableSampleBlock& block) { shared_feed->fill(block.bytes); },
      [self](const audio::StreamEvent& event) {
        LOG_WARN("audio output: {}", event.text.empty() ? std::string("device lost") : event.text);
        // A stream that only moved goes on playing and needs no re-open.
        if (event.kind != audio::StreamEvent::Kind::moved) {
          if (auto engine = self.lock()) {
            engine->request_reopen(false);
          }
        }
      }};
  auto stream = devices_.open_playback(options, std::move(callbacks));
  if (!stream) {
    return set_error(stream.error().context("open output"));
  }
  if (auto started = (*stream)->start(); !started) {
    return fail(started.error().context("start output"));
  }
  {
    // From here play_pcm() finds an open output and accepts sounds.
    std::lock_guard slot(output_mutex_);
    output_ = std::make_unique<OutputSlot>(OutputSlot{std::move(*stream), nullptr});
  }
  LOG_INFO("audio: output «{}» {} Hz × {} ch", device.name, options.config.rate, options.config.channels);
  std::lock_guard status(status_mutex_);
  device_status_.output_rate = options.config.rate;
  device_status_.output_name = device.name;
  device_status_.output_missing = found.fell_back;
  device_status_.output_error.reset();
  // As for the microphone, a fallback to the default keeps the Reopener looking for the chosen
  // device.
  output_on_default_.store(found.fell_back);
  return {};
}

// Sends the output to a file in place of a device. It sets the name, the echo module and the start
// mode as an opened device would, so echo control behaves the same on the bench.
Result<void> AudioEngine::open_speaker_bench(const std::string& path) {
  constexpr std::string_view kBenchName = "bench file";
  bool renamed = false;
  {
    std::lock_guard lock(shared_->output_name_mutex);
    renamed = shared_->current_output_name != kBenchName;
    shared_->current_output_name = std::string(kBenchName);
  }
  if (renamed) {
    // Emptying the slot is enough: the next frame with echo control on finds no module and builds
    // one.
    std::lock_guard lock(shared_->echo_mutex);
    shared_->echo_module.reset();
  }
  // The variable counts by being set at all; its value is not looked at.
  shared_->output_is_headphones.store(env::get("BRELK_BENCH_HEADPHONES").has_value());
  apply_echo_start_mode(*shared_);
  {
    std::lock_guard slot(output_mutex_);
    output_ =
        std::make_unique<OutputSlot>(OutputSlot{nullptr, std::make_unique<SpeakerBench>(shared_, path)});
  }
  std::lock_guard status(status_mutex_);
  device_status_.output_rate = kRate;
  device_status_.output_name = std::string(kBenchName);
  device_status_.output_missing = false;
  device_status_.output_error.reset();
  return {};
}

// Stores the new settings first and then acts on what differs from the old ones. The order
// matters, because the echo mode and both restarts read the stored settings and would otherwise
// work with the old values.
void AudioEngine::apply_engine_settings(const records::AudioSettings& settings) {
  bitrate_.send(settings.bitrate);
  records::AudioSettings old;
  {
    std::lock_guard lock(shared_->settings_mutex);
    old = shared_->voice_settings;
    shared_->voice_settings = settings;
  }
  if (settings.noise == records::NoiseMode::strong) {
    shared_->stages->preload_denoiser_model();
  }
  if (old.echo_auto != settings.echo_auto) {
    apply_echo_start_mode(*shared_);
  }
  if (old.input_raw != settings.input_raw) {
    // Cleared before the restart below: want_raw_mode() gives up at once while a refusal stands.
    shared_->raw_refused.store(false);
    std::lock_guard lock(shared_->raw_probe_mutex);
    shared_->raw_probe_device.clear();  // a new policy earns every device a new trial
  }
  // A device chosen again while its last opening failed is tried again too.
  if (old.input_raw != settings.input_raw || old.input != settings.input || input_waiting_.load()) {
    // Harmless with the microphone closed, since the restart returns when there are no users. One
    // call covers a new device, a new raw policy and a retry.
    restart_microphone_if_open();
  }
  if (old.output != settings.output || output_waiting_.load()) {
    restart_output_if_open();
  }
}

Result<records::AudioDeviceList> AudioEngine::list_audio_devices() {
  auto snapshot = devices_.snapshot();
  if (!snapshot) {
    return fail(snapshot.error().context("input devices"));
  }
  return device_list(*snapshot);
}

records::AudioSettings AudioEngine::audio_settings() const {
  return settings_of(*shared_);
}

// Puts the status together from several places, taking their locks one after another and not
// nested. The parts can therefore come from slightly different moments during a re-open.
records::AudioStatus AudioEngine::audio_status() const {
  AudioStatus status;
  {
    std::lock_guard lock(status_mutex_);
    status = device_status_;
  }
  {
    std::lock_guard lock(input_mutex_);
    status.input_running = input_ != nullptr;
  }
  {
    std::lock_guard lock(output_mutex_);
    status.output_running = output_ != nullptr;
  }
  records::AudioSettings settings = settings_of(*shared_);
  float gain = 1.0F;
  NoiseFigures noise;
  // With the microphone closed the mode's own back end is named; while it runs, whatever serves now.
  status.denoise = denoise_name(settings.noise);
  status.vad = "rnnoise";
  {
    std::lock_guard lock(shared_->chain_mutex);
    if (shared_->chain.gain) {
      gain = shared_->chain.gain->gain();
    }
    if (shared_->chain.noise) {
      noise = shared_->chain.noise->figures(settings.noise);
      // Needs the running state read above, which is why the slots are looked at before the chain.
      if (status.input_running) {
        status.denoise = shared_->chain.noise->status(settings.noise);
      }
    }
    if (shared_->chain.speech_detector) {
      status.vad = std::string(shared_->chain.speech_detector->name());
    }
  }
  status.echo_active = settings.echo && !(settings.echo_auto && shared_->output_is_headphones.load());
  // Gains below 1 are reported as 0 dB, which also keeps the logarithm away from zero: a gain of 2
  // gives about 6 dB, 0.5 gives 0.
  status.microphone_gain_db = 20.0F * std::log10(std::max(gain, 1.0F));
  status.denoise_ms = denoise_ms(noise.mean_us);
  status.denoise_late = noise.late;
  status.denoise_dropped = noise.dropped;
  status.denoise_delay_ms =
      static_cast<float>(processing_delay(settings.noise, settings.vad_enabled)) / 48.0F;
  status.input_band_hz = shared_->input_band_hz.load();
  status.input_raw = shared_->input_raw.load();
  status.capture_p99_ms = capture_p99_ms(*shared_);
  status.capture_max_ms = static_cast<float>(shared_->capture_max_us.load()) / 1000.0F;
  status.underruns = shared_->mixer.underruns();
  // Whole milliseconds: 100 dropped samples count as 2.
  status.trimmed_ms = shared_->mixer.dropped_samples() / 48;
  return status;
}

std::uint64_t AudioEngine::noise_backlog() const {
  // Read before the chain lock is taken, so the settings lock and the chain lock are not held
  // together.
  const records::NoiseMode mode = settings_of(*shared_).noise;
  std::lock_guard lock(shared_->chain_mutex);
  return shared_->chain.noise ? shared_->chain.noise->figures(mode).backlog : 0;
}

// Each counter is read on its own, so while audio runs the four may differ by a frame or so.
FrameCounters AudioEngine::frame_counters() const {
  return {.frames = shared_->frames_in.load(),
          .gated = shared_->gated_frames.load(),
          .speech = shared_->echo_speech_frames.load(),
          .echo_cut = shared_->echo_lowered_frames.load()};
}

records::MicMeter AudioEngine::mic_level() const {
  std::lock_guard lock(shared_->meter_mutex);
  return shared_->meter;
}

// False if no speech was heard yet. The limit itself is outside: speech exactly `within` ago no
// longer counts.
bool AudioEngine::spoke_within(std::chrono::milliseconds within) const {
  std::optional<rt::Clock::TimePoint> at;
  {
    std::lock_guard lock(shared_->speech_mutex);
    at = shared_->last_speech_at;
  }
  if (!at) {
    return false;
  }
  auto now = shared_->clock.now();
  // A time of speech later than `now` counts as no time at all, not as a negative span.
  auto elapsed = now > *at ? now - *at : rt::Clock::Duration::zero();
  return elapsed < within;
}

// Works from the most certain sign to the least: a recorded error, a closed microphone, a recent
// opening, and last whether anything was heard. Opened at 0 s and last heard at 7 s, it says "ok"
// until 12 s and "silent" after that.
std::string AudioEngine::microphone_permission() const {
  {
    std::lock_guard lock(status_mutex_);
    if (device_status_.input_error) {
      // Lower case first, so the words are found however the system spells them. An error without
      // any of them counts as a missing device.
      std::string lower = text::to_lower(*device_status_.input_error);
      for (std::string_view word : {"denied", "access", "permission", "0x80070005"}) {
        if (lower.find(word) != std::string::npos) {
          return "denied";
        }
      }
      return "missing";
    }
  }
  {
    std::lock_guard lock(input_mutex_);
    if (!input_) {
      return "missing";
    }
  }
  auto now = shared_->clock.now();
  constexpr auto kRecent = std::chrono::seconds(5);
  {
    std::lock_guard lock(shared_->opened_mutex);
    if (shared_->opened_at && now - *shared_->opened_at <= kRecent) {
      return "ok";
    }
  }
  std::lock_guard lock(shared_->heard_mutex);
  if (!shared_->last_heard_at) {
    return "silent";
  }
  return now - *shared_->last_heard_at <= kRecent ? "ok" : "silent";
}

void AudioEngine::set_call_audio_source(std::shared_ptr<CallAudioSource> source) {
  // Declared before the lock, so that if this was the last owner the old source is destroyed after
  // the lock is released, and its destructor cannot hold up or deadlock users of the call lock.
  std::shared_ptr<CallAudioSource> previous;
  std::lock_guard lock(shared_->call_mutex);
  previous = std::exchange(shared_->call_source, std::move(source));
}

void AudioEngine::play_pcm(std::vector<std::int16_t> samples) {
  // Held until the samples are pushed, so the slot cannot be emptied in between. With the output
  // closed the sound is dropped and does not wait in the mixer for a later opening.
  std::lock_guard lock(output_mutex_);
  if (!output_) {
    return;
  }
  auto handle = shared_->mixer.add_source(true);
  shared_->mixer.push(handle, samples);
}

// The result tells whether the tone exists, not whether it was heard: a known tone returns true
// even with voice sounds off.
bool AudioEngine::play_ui_tone(std::uint8_t tone) {
  auto pcm = synth_ui_tone(tone);
  if (!pcm) {
    return false;
  }
  if (voice_sounds_on_.load()) {
    play_pcm(std::move(*pcm));
  }
  return true;
}

void AudioEngine::play_join_leave_chime(bool join) {
  if (voice_sounds_on_.load()) {
    play_pcm(synth_join_leave_chime(join));
  }
}

// `live` counts only together with `on`. The queue is emptied on every call, so sound left from an
// earlier monitoring is not played, and the limiter starts fresh.
void AudioEngine::set_mic_monitor(bool on, bool live) {
  shared_->monitor_live.store(on && live);
  shared_->monitor_on.store(on);
  {
    std::lock_guard lock(shared_->monitor_mutex);
    shared_->monitor_queue.clear();
  }
  std::lock_guard lock(shared_->monitor_limiter_mutex);
  shared_->monitor_limiter = shared_->stages->playback_limiter();
}

void AudioEngine::start_mic_recording(std::uint32_t seconds) {
  MicRecording recording;
  recording.target =
      static_cast<std::size_t>(seconds == 0 ? 1 : std::min<std::uint32_t>(seconds, 15)) * kRate;
  // Reserved in full before the lock is taken, so the memory is not allocated while others wait,
  // and filling up to the target does not move the samples.
  recording.samples.reserve(recording.target);
  std::lock_guard lock(shared_->recorder_mutex);
  // Replaces a recording that is running or was not yet collected.
  shared_->mic_recorder = std::move(recording);
}

// Hands out a recording only when it is full, and only once: the samples are moved out and the
// recorder is emptied. Before that it returns nothing and the recording goes on.
std::optional<std::vector<std::int16_t>> AudioEngine::take_mic_recording() {
  std::lock_guard lock(shared_->recorder_mutex);
  auto& recording = shared_->mic_recorder;
  if (!recording || recording->samples.size() < recording->target) {
    return std::nullopt;
  }
  auto samples = std::move(recording->samples);
  recording.reset();
  return samples;
}

void AudioEngine::clear_mic_recording() {
  std::lock_guard lock(shared_->recorder_mutex);
  shared_->mic_recorder.reset();
}

// The share recorded so far: 3 of 12 seconds gives 0.25. Nothing is returned without a recording,
// so a caller can tell that from one that has just begun at 0.
std::optional<float> AudioEngine::mic_recording_progress() {
  std::lock_guard lock(shared_->recorder_mutex);
  if (!shared_->mic_recorder) {
    return std::nullopt;
  }
  return static_cast<float>(shared_->mic_recorder->samples.size()) /
         static_cast<float>(std::max<std::size_t>(shared_->mic_recorder->target, 1));
}

}  // namespace brelk::audio_engine
