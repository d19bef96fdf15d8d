/*
 * Records a few seconds of the microphone, keeps them in three versions, and plays or saves them.
 * A recording takes the busy flag, the microphone and the output, puts a capture in the engine's
 * shared slot and polls until it is full; then it drops the processing delay, runs Opus and
 * publishes the result as `last_`. `generation_` ties the operations together: a new recording and
 * a cancel raise it, and a recording or playback that sees a changed number ends at its next
 * check. Playing and saving need a finished recording.
 */
#include "core/audio/voice_tester.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/build_info.h"
#include "base/error/codes.h"
#include "base/fs/atomic_file.h"
#include "base/records/audio_events.h"
#include "base/records/record.h"
#include "core/audio/opus_round_trip.h"
#include "core/audio/wav.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;
using records::NoiseMode;

constexpr auto kPoll = 50ms;
constexpr std::string_view kProcessingRevision = "stationary-floor-20261110";

std::int32_t bitrate_bps(records::VoiceBitrate b) {
  return static_cast<std::int32_t>(records::bitrate_kbps(b)) * 1000;
}

// Whole seconds from 5 to 10: 3 gives 5, 8 stays 8 and 30 gives 10.
std::size_t test_seconds(std::uint32_t secs) {
  return secs < 6 ? 5 : std::min<std::uint32_t>(secs, 10);
}

// The back end a worker mode waits for before recording; none for the others.
std::optional<std::string_view> heavy_suppressor(NoiseMode noise) {
  switch (noise) {
    case NoiseMode::light:
      return "rnnoise";
    case NoiseMode::balanced:
      return "nsnet2";
    case NoiseMode::ai:
      return "dpdfnet2";
    default:
      return std::nullopt;
  }
}

records::VoiceTestProgress progress(records::VoiceTestPhase phase, double value) {
  return {.phase = phase, .progress = value};
}

}  // namespace

struct VoiceTest::Held {
  bool recording = false;
  bool levels = false;
  bool microphone = false;
  bool output = false;
};

VoiceTest::VoiceTest(std::shared_ptr<AudioEngine> engine, std::shared_ptr<MicChecks> checks,
                     Blocking& blocking, rt::Clock& clock, EmitEvent emit, DocumentsFolder documents)
    : engine_(std::move(engine)),
      checks_(std::move(checks)),
      blocking_(blocking),
      clock_(clock),
      emit_(std::move(emit)),
      documents_(std::move(documents)) {}

// The target is in samples: a request for 3 seconds becomes 5 * 48000 = 240000. The processed
// sound comes out late, so it needs the delay on top; with a delay of 3968 it runs to 243968. A
// second call replaces the slot and starts from nothing.
bool VoiceTest::start_capture(std::uint32_t secs, const records::AudioSettings& settings) {
  VoiceTestCapture capture;
  capture.settings = settings;
  capture.target = test_seconds(secs) * kRate;
  capture.processing_delay = processing_delay(settings.noise, settings.vad_enabled);
  capture.raw.reserve(capture.target);
  capture.processed.reserve(capture.target + capture.processing_delay);
  std::lock_guard lock(engine_->shared().voice_test_mutex);
  engine_->shared().voice_test_capture = std::move(capture);
  return true;
}

// Gives back only what this recording took: a playback or another recording keeps what is theirs.
rt::Task<void> VoiceTest::give_back(Held& held) {
  // The slot is emptied before the busy flag goes back; the other way round, a new recording could
  // start in between and lose its capture. After a success the slot is already empty and the reset
  // does nothing.
  if (held.recording) {
    {
      std::lock_guard lock(engine_->shared().voice_test_mutex);
      engine_->shared().voice_test_capture.reset();
    }
    checks_->end_recording();
  }
  if (held.levels) {
    checks_->stop_level_events();
  }
  if (held.microphone || held.output) {
    co_await blocking_.run([&] {
      if (held.microphone)
        engine_->release_microphone();
      if (held.output)
        engine_->release_output();
    });
  }
}

// The release has to be awaited, which a destructor cannot do, so the work sits in `record_with`
// and its early returns all come back through here.
rt::Task<Result<void>> VoiceTest::record(std::uint32_t secs) {
  Held held;
  auto result = co_await record_with(held, secs);
  co_await give_back(held);
  co_return result;
}

rt::Task<Result<void>> VoiceTest::record_with(Held& held, std::uint32_t secs) {
  // Refused before `generation_` moves, so a second request does not disturb the recording under
  // way.
  if (!checks_->try_start_recording()) {
    co_return fail(codes::recording_busy.make());
  }
  held.recording = true;
  // Ends a playback still running. The old result goes at once too: if this recording fails, there
  // is nothing to play or save.
  std::uint64_t g = ++generation_;
  {
    std::lock_guard lock(last_mutex_);
    last_.reset();
  }
  Result<void> mic;
  co_await blocking_.run([&] { mic = engine_->acquire_microphone(); });
  if (!mic) {
    co_return fail(mic.error());
  }
  held.microphone = true;
  Result<void> out;
  co_await blocking_.run([&] { out = engine_->acquire_output(); });
  if (!out) {
    co_return fail(out.error());
  }
  held.output = true;
  auto cancelled = [&] { return generation_.load() != g; };
  if (cancelled()) {
    co_return fail(codes::voice_test_cancelled.make());
  }
  // The whole recording must run under this one snapshot; the loops below compare against it and
  // end on a difference, since the stored result names a single set of settings.
  records::AudioSettings settings = engine_->audio_settings();
  checks_->start_level_events();
  held.levels = true;
  start_capture(secs, settings);

  auto expected = heavy_suppressor(settings.noise);
  if (expected) {
    // Waits at most about 8 seconds, in 50 ms steps. With the suppressor ready on the first look
    // no `preparing` event goes out.
    auto give_up = clock_.now() + 8s;
    while (true) {
      if (cancelled())
        co_return fail(codes::voice_test_cancelled.make());
      if (engine_->audio_settings() != settings)
        co_return fail(codes::voice_test_settings_changed.make());
      std::string denoise = engine_->audio_status().denoise;
      if (denoise == *expected) {
        start_capture(secs, settings);  // what came in while waiting was not the chosen suppressor
        break;
      }
      if (denoise == "webrtc-slow" || denoise == "webrtc-failed" || clock_.now() >= give_up) {
        co_return fail(codes::denoise_not_ready.make());
      }
      records::emit_event<records::VoiceTestEvent>(emit_, progress(records::VoiceTestPhase::preparing, 0));
      co_await clock_.sleep_for(kPoll);
    }
  }

  // Counted from here, so time spent waiting for the suppressor does not shorten it. A request for
  // 3 seconds has 5 + 4 = 9 seconds to fill.
  auto deadline = clock_.now() + std::chrono::seconds(test_seconds(secs) + 4);
  std::optional<VoiceTestCapture> capture;
  while (!capture) {
    co_await clock_.sleep_for(kPoll);
    if (cancelled())
      co_return fail(codes::voice_test_cancelled.make());
    if (engine_->audio_settings() != settings)
      co_return fail(codes::voice_test_settings_changed.make());
    if (expected) {
      std::string denoise = engine_->audio_status().denoise;
      if (denoise == "webrtc-failed" || denoise == "webrtc-slow")
        co_return fail(codes::denoise_too_slow.make());
    }
    double filled = 0;
    {
      std::lock_guard lock(engine_->shared().voice_test_mutex);
      auto& slot = engine_->shared().voice_test_capture;
      // The processed side decides, as it is the longer one. The test is for equality, so the
      // capture has to stop growing at exactly this size.
      if (slot && slot->processed.size() == slot->target + slot->processing_delay) {
        capture = std::move(slot);
        // A moved-from optional still holds a value; without the reset the slot would look
        // occupied.
        slot.reset();
      } else if (slot) {
        filled = static_cast<double>(slot->raw.size()) /
                 static_cast<double>(std::max<std::size_t>(slot->target, 1));
      }
    }
    if (!capture) {
      if (clock_.now() > deadline)
        co_return fail(codes::mic_silent.make());
      records::emit_event<records::VoiceTestEvent>(emit_,
                                                   progress(records::VoiceTestPhase::recording, filled));
    }
  }

  Stored stored;
  Result<std::vector<std::int16_t>> heard = fail("not encoded");
  co_await blocking_.run([&] {
    // Skipping the delay lines the processed sound up with the raw one: of 243968 samples the
    // first 3968 go and 240000 stay.
    auto begin = capture->processed.begin() + static_cast<std::ptrdiff_t>(capture->processing_delay);
    stored.processed.assign(begin, begin + static_cast<std::ptrdiff_t>(capture->target));
    heard = opus_round_trip(stored.processed, bitrate_bps(capture->settings.bitrate));
  });
  if (!heard) {
    co_return fail(heard.error());
  }
  stored.raw = std::move(capture->raw);
  stored.heard = std::move(*heard);
  stored.settings = capture->settings;
  stored.processing_delay = capture->processing_delay;
  stored.status = engine_->audio_status();
  std::lock_guard lock(last_mutex_);
  // Checked under the lock because `cancel` raises the number before it takes the same lock:
  // either the change is seen here, or the cancel comes after and clears what is stored now.
  if (cancelled()) {
    co_return fail(codes::voice_test_cancelled.make());
  }
  last_ = std::make_shared<const Stored>(std::move(stored));
  // Sent with `last_mutex_` held, so the receiver must not call `save` or `cancel` from inside the
  // event.
  records::emit_event<records::VoiceTestEvent>(emit_, progress(records::VoiceTestPhase::ready, 1));
  co_return Result<void>{};
}

rt::Task<Result<void>> VoiceTest::play(std::string kind) {
  std::uint64_t g = generation_.load();
  std::vector<std::int16_t> samples;
  {
    std::lock_guard lock(last_mutex_);
    if (!last_) {
      co_return fail(codes::voice_test_empty.make());
    }
    if (kind == "raw") {
      samples = last_->raw;
    } else if (kind == "heard") {
      samples = last_->heard;
    } else {
      co_return fail(codes::voice_test_bad_kind.make());
    }
  }
  Result<void> out;
  co_await blocking_.run([&] { out = engine_->acquire_output(); });
  if (!out) {
    co_return fail(out.error());
  }
  // If the number moved while the output was being acquired, nothing is played, but the output is
  // still released below and the call succeeds.
  if (generation_.load() == g) {
    std::uint64_t ms = samples.size() * 1000 / kRate;
    auto& shared = engine_->shared();
    ++shared.test_playback_count;
    auto handle = shared.mixer.add_source(true);
    shared.mixer.push(handle, samples);
    auto started = clock_.now();
    // 240000 samples are 5000 ms, so the loop runs for about 5150 ms unless the number changes;
    // either way the source is removed afterwards.
    while (clock_.now() - started < std::chrono::milliseconds(ms + 150) && generation_.load() == g) {
      co_await clock_.sleep_for(kPoll);
    }
    shared.mixer.remove_source(handle);
    --shared.test_playback_count;
  }
  co_await blocking_.run([&] { engine_->release_output(); });
  co_return Result<void>{};
}

Result<std::string> VoiceTest::save() {
  std::shared_ptr<const Stored> last;
  {
    std::lock_guard lock(last_mutex_);
    last = last_;
  }
  if (!last) {
    return fail(codes::voice_test_empty.make());
  }
  auto documents = documents_();
  if (!documents) {
    return fail("no documents folder");
  }
  auto unix_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.system_now().time_since_epoch()).count();
  auto folder = *documents / "brelk-voice-test" / ("voice-" + std::to_string(unix_ms));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    return fail(ec.message());
  }
  const std::pair<const char*, const std::vector<std::int16_t>*> wavs[] = {
      {"microphone.wav", &last->raw}, {"processed.wav", &last->processed}, {"heard.wav", &last->heard}};
  for (auto [name, samples] : wavs) {
    if (auto written = fs::write_file_atomic(folder / name, encode_wav(*samples)); !written) {
      return fail(written.error());
    }
  }
  // One key order at every level: nlohmann's objects keep their keys sorted.
  nlohmann::json metadata = {
      {"channels", 1},
      {"device", records::to_value(last->status)},
      {"heard", "local Opus roundtrip; no network loss simulation"},
      {"opusBitrate", bitrate_bps(last->settings.bitrate)},
      {"processingDelaySamples", last->processing_delay},
      {"processingRevision", kProcessingRevision},
      {"sampleRate", 48000},
      {"seconds", static_cast<double>(last->raw.size()) / 48000.0},
      {"settings", records::to_value(last->settings)},
      {"version", build::kVersion},
  };
  // Written last, so a folder that has this file also has the three sound files.
  if (auto written = fs::write_file_atomic(folder / "metadata.json", metadata.dump(2)); !written) {
    return fail(written.error());
  }
  return folder.string();
}

void VoiceTest::cancel() {
  ++generation_;
  std::lock_guard lock(last_mutex_);
  last_.reset();
}

}  // namespace brelk::audio_engine
