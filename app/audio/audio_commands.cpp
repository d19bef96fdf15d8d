/*
 * Binds the page's audio commands to handlers that share one set of dependencies. Work on devices
 * goes through the blocking object inside coroutines, which resume with the result and turn a
 * failure into a plain text error. Handlers that only copy state, queue sound or stop something
 * answer directly. The two sound tests acquire the output, play, wait on the clock and then
 * release it, in that order.
 */
#include "app/audio/audio_commands.h"

#include <chrono>

#include "app/commands/args/people_args.h"
#include "app/commands/args/voice_args.h"
#include "core/audio/tones.h"
#include "core/screen/capture_source.h"

namespace brelk::app {
namespace {

using namespace std::chrono_literals;
using commands::CallContext;
using records::AudioStatusAnswer;
using Deps = std::shared_ptr<const AudioCommandDeps>;
template <class T>
using Reply = boost::asio::awaitable<Result<T>>;

constexpr std::size_t kMaxPcmSamples = 288000;  // 6 s at 48 kHz

// Dependencies and settings come by value: the coroutine frame keeps them alive after the handler
// that started it has returned. The job's references into that frame hold because the coroutine
// stays suspended until the job is done.
Reply<AudioStatusAnswer> audio_settings(Deps deps, records::AudioSettings settings) {
  records::AudioStatus status;
  // Applying and reading share one job, so the status in the answer is taken after the new
  // settings went in.
  co_await deps->blocking.run([&] {
    deps->engine->apply_engine_settings(settings);
    status = deps->engine->audio_status();
  });
  co_return AudioStatusAnswer{status};
}

Reply<records::AudioDeviceList> audio_devices(Deps deps) {
  // A Result needs a value before the job assigns the real one; this text would reach the page
  // only if the job never did.
  Result<records::AudioDeviceList> list = fail("not listed");
  co_await deps->blocking.run([&] { list = deps->engine->list_audio_devices(); });
  if (!list) {
    co_return fail(list.error().chain_text());
  }
  co_return std::move(*list);
}

Reply<commands::CaptureDevices> devices(Deps deps) {
  commands::CaptureDevices out;
  Result<records::AudioDeviceList> list = fail("not listed");
  co_await deps->blocking.run([&] { list = deps->engine->list_audio_devices(); });
  // A failed sound listing is dropped and leaves the audio part empty, so a picker still gets its
  // screens and windows. The plain device command reports the same failure as an error.
  if (list) {
    out.audio = std::move(*list);
  }
  co_await deps->blocking.run([&] {
    // The first pass asks for screens and the second for windows; the flag picks both the query
    // and the list that receives the records.
    for (bool window : {false, true}) {
      for (const auto& source : screen::list_capture_sources(deps->capture, window)) {
        (window ? out.windows : out.screens).push_back(screen::capture_source_record(source));
      }
    }
  });
  co_return out;
}

Reply<void> test_sound(Deps deps) {
  Result<void> acquired;
  co_await deps->blocking.run([&] { acquired = deps->engine->acquire_output(); });
  // Returning here skips the release below, so a release is only made for an output that was
  // acquired.
  if (!acquired) {
    co_return fail(acquired.error().chain_text());
  }
  deps->engine->play_pcm(audio_engine::synth_join_leave_chime(true));
  // Holds the output open for the chime; releasing it straight after queueing could cut the sound
  // off.
  co_await deps->clock.sleep_for(700ms);
  co_await deps->blocking.run([&] { deps->engine->release_output(); });
  co_return Result<void>();
}

Reply<void> ring_test(Deps deps, std::optional<std::uint32_t> volume) {
  // A given volume is stored, not just used for this test, so later call sounds read it too. For
  // example 250 is kept as 100, and a request without a volume rings at whatever was stored
  // before.
  if (volume) {
    deps->ring_volume->store(std::min<std::uint32_t>(*volume, 100));
  }
  std::uint32_t ring = deps->ring_volume->load();
  Result<void> acquired;
  co_await deps->blocking.run([&] { acquired = deps->engine->acquire_output(); });
  if (!acquired) {
    co_return fail(acquired.error().chain_text());
  }
  // At volume 0 no tone is made, yet the output is still opened and held for the same 1.8 s, so a
  // device failure shows up even when muted.
  if (ring != 0) {
    deps->engine->play_pcm(audio_engine::synth_ring_tone(audio_engine::RingKind::Ringtone, ring));
  }
  co_await deps->clock.sleep_for(1800ms);
  co_await deps->blocking.run([&] { deps->engine->release_output(); });
  co_return Result<void>();
}

// Takes over the task and awaits it here; the checks' own status becomes the command's answer
// type.
Reply<AudioStatusAnswer> status_of(rt::Task<Result<records::AudioStatus>> check) {
  auto status = co_await std::move(check);
  if (!status) {
    co_return fail(status.error().chain_text());
  }
  co_return AudioStatusAnswer{*status};
}

Reply<void> done_or_error(rt::Task<Result<void>> work) {
  auto done = co_await std::move(work);
  if (!done) {
    co_return fail(done.error().chain_text());
  }
  co_return done;
}

Reply<std::string> voice_test_save(Deps deps) {
  Result<std::string> folder = fail("not saved");
  co_await deps->blocking.run([&] { folder = deps->voice_test->save(); });
  if (!folder) {
    co_return fail(folder.error().chain_text());
  }
  co_return std::move(*folder);
}

}  // namespace

std::vector<std::int16_t> pcm_of_body(std::span<const std::uint8_t> body) {
  // Halving drops an odd last byte, and the cap bounds the allocation: 5 bytes give 2 samples, and
  // nothing past byte 576000 is read.
  std::size_t count = std::min(body.size() / 2, kMaxPcmSamples);
  std::vector<std::int16_t> pcm(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The low byte comes first. Going through the unsigned 16-bit type keeps the bit pattern, so
    // bytes 00 80 form 0x8000 and become -32768.
    pcm[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(body[2 * i] | (body[2 * i + 1] << 8U)));
  }
  return pcm;
}

Result<void> bind_audio_commands(commands::CommandTable& table, AudioCommandDeps deps_in) {
  using namespace commands;
  // One constant copy is shared by the handlers and by coroutines still running. Its blocking,
  // clock and capture members are references, so those objects must outlive both.
  auto deps = std::make_shared<const AudioCommandDeps>(std::move(deps_in));
  return all_bound({
      table.bind<AudioSettingsArgs>([deps](CallContext, AudioSettingsArgs args) {
        return audio_settings(deps, std::move(args.settings));
      }),
      // On the window thread: the status is copied from what the engine keeps, no device is asked.
      table.bind<AudioStatusArgs>([deps](const CallContext&, AudioStatusArgs) -> Result<AudioStatusAnswer> {
        return AudioStatusAnswer{deps->engine->audio_status()};
      }),
      table.bind<AudioDevicesArgs>([deps](CallContext, AudioDevicesArgs) { return audio_devices(deps); }),
      table.bind<DevicesArgs>([deps](CallContext, DevicesArgs) { return devices(deps); }),
      table.bind<TestSoundArgs>([deps](CallContext, TestSoundArgs) { return test_sound(deps); }),
      table.bind<PlayPcmArgs>([deps](const CallContext&, const PlayPcmArgs& args) -> Result<void> {
        // The samples are copied out of the body before the handler returns. Unlike the sound
        // tests, this acquires no output itself.
        deps->engine->play_pcm(pcm_of_body(args.raw.body));
        return {};
      }),
      table.bind<MicTestArgs>([deps](CallContext, MicTestArgs args) {
        return status_of(deps->checks->mic_test(args.on, args.seq));
      }),
      table.bind<MicMonitorArgs>([deps](CallContext, MicMonitorArgs args) {
        // A request that leaves out the live flag counts as false.
        return status_of(deps->checks->mic_monitor(args.on, args.live.value_or(false), args.seq));
      }),
      table.bind<MicRecordArgs>([deps](CallContext, MicRecordArgs args) {
        return done_or_error(deps->checks->mic_record(args.secs));
      }),
      table.bind<MicRecordStopArgs>([deps](const CallContext&, MicRecordStopArgs) -> Result<void> {
        deps->checks->mic_record_stop();
        return {};
      }),
      table.bind<VoiceTestRecordArgs>([deps](CallContext, VoiceTestRecordArgs args) {
        return done_or_error(deps->voice_test->record(args.secs));
      }),
      table.bind<VoiceTestPlayArgs>([deps](CallContext, VoiceTestPlayArgs args) {
        return done_or_error(deps->voice_test->play(std::move(args.kind)));
      }),
      table.bind<VoiceTestSaveArgs>([deps](CallContext, VoiceTestSaveArgs) { return voice_test_save(deps); }),
      table.bind<VoiceTestCancelArgs>([deps](const CallContext&, VoiceTestCancelArgs) -> Result<void> {
        deps->voice_test->cancel();
        return {};
      }),
      table.bind<RingTestArgs>(
          [deps](CallContext, RingTestArgs args) { return ring_test(deps, args.volume); }),
  });
}

}  // namespace brelk::app
