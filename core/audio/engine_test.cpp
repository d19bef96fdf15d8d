/*
 * Drives the audio engine through fake devices and a virtual clock, then checks what reaches the
 * call, the playback buffer and the status. Engine tests build a `FakeHost`, acquire the
 * microphone or the output, push sound in with `feed` or pull it out with `render`, and read
 * `audio_status()` or the shared state. Stream events are answered by the engine's own re-open
 * thread, so tests that send them poll in real time while virtual time stands still. The
 * `DeviceList` tests call the lookup, format and naming functions directly.
 */
#include "core/audio/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/audio/device_list.h"
#include "core/audio/test_support.h"
#include "core/audio/tones.h"
#include "core/route/test_log_lines.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::RecordingCallSource;
using testing::SineSource;

// Runs `periods` microphone periods through the default microphone, moving virtual time 10 ms each.
void feed(FakeHost& host, SineSource& sine, int periods, bool silent = false) {
  for (int i = 0; i < periods; ++i) {
    // A failed assertion returns from this helper only; the calling test goes on with fewer
    // periods, and its own checks must notice.
    ASSERT_TRUE(host.devices.deliver("", sine.period(silent)));
    // The clock moves after the delivery, so when `feed` returns the last period is already 10 ms
    // old.
    host.clock.advance(10ms);
  }
}

// A noise stage whose models report fixed figures, and the mode they were asked for.
class FiguredNoise final : public IdleNoise {
 public:
  // The list is shared because the stage is handed over as a `unique_ptr`, while the test still
  // has to read what was asked of it.
  explicit FiguredNoise(std::shared_ptr<std::vector<records::NoiseMode>> asked) : asked_(std::move(asked)) {}
  NoiseFigures figures(records::NoiseMode mode) const override {
    asked_->push_back(mode);
    // 1235 µs sits exactly halfway between two hundredths of a millisecond, so it shows which way
    // the status rounds.
    return {.mean_us = 1235, .late = 3, .dropped = 2};
  }
  // Differs from the name expected while the microphone is closed, so the test can tell which
  // source the status used.
  std::string status(records::NoiseMode) const override { return "webrtc-slow"; }

 private:
  std::shared_ptr<std::vector<records::NoiseMode>> asked_;
};

// Stages whose noise stage reports figures, with the modes it was asked for.
struct FiguredStages {
  std::shared_ptr<std::vector<records::NoiseMode>> asked =
      std::make_shared<std::vector<records::NoiseMode>>();
  // Must stay below `asked`, which its initialiser reads. The lambda copies the pointer rather
  // than `this`, so the factory does not depend on where this struct lives.
  std::shared_ptr<testing::StagesWithNoise> stages = std::make_shared<testing::StagesWithNoise>(
      [asked = asked] { return std::make_unique<FiguredNoise>(asked); });
};

TEST(AudioEngine, TheStatusCarriesTheNoiseModelsFiguresForTheChosenMode) {
  FakeHost host;
  FiguredStages figured;
  AudioEngine engine(host.devices, host.clock, figured.stages);
  records::AudioSettings settings;
  settings.noise = records::NoiseMode::balanced;
  engine.apply_engine_settings(settings);
  // Drops the modes asked for while the settings were applied, so the list compared below holds
  // the status call's own query and nothing else.
  figured.asked->clear();
  auto status = engine.audio_status();
  EXPECT_FLOAT_EQ(status.denoise_ms, 1.24F);  // 1.235 ms, the half away from zero
  EXPECT_EQ(status.denoise_late, 3u);
  EXPECT_EQ(status.denoise_dropped, 2u);
  EXPECT_EQ(*figured.asked, (std::vector<records::NoiseMode>{records::NoiseMode::balanced}));
  // Closed, the mode's own back end is named; open, what the chain's stage says serves.
  EXPECT_EQ(status.denoise, "nsnet2");
  ASSERT_TRUE(engine.acquire_microphone());
  EXPECT_EQ(engine.audio_status().denoise, "webrtc-slow");
}

// The models load in the background from the opening on, not at the first frame that needs them: the
// speech model while speech detection is on, DeepFilterNet for the strong mode (also on choosing it).
TEST(AudioEngine, OpeningsAndTheStrongModeStartTheModelLoads) {
  FakeHost host;
  FiguredStages figured;
  auto& stages = figured.stages;
  AudioEngine engine(host.devices, host.clock, stages);
  records::AudioSettings settings;
  settings.vad_enabled = false;
  engine.apply_engine_settings(settings);
  ASSERT_TRUE(engine.acquire_microphone());
  // With speech detection off and the noise mode left at its default, an opening has no model to
  // load.
  EXPECT_EQ(stages->speech_preloads, 0);
  EXPECT_EQ(stages->denoiser_preloads, 0);
  settings.vad_enabled = true;
  settings.noise = records::NoiseMode::strong;
  engine.apply_engine_settings(settings);
  // Choosing the strong mode on an open microphone starts the load at once, without waiting for
  // another opening.
  EXPECT_EQ(stages->denoiser_preloads, 1);
  engine.restart_microphone_if_open();
  // The speech model counts one load over the settings change and the re-opening together, while
  // the denoiser counts one for each of them.
  EXPECT_EQ(stages->speech_preloads, 1);
  EXPECT_EQ(stages->denoiser_preloads, 2);
}

TEST(AudioEngine, AMinuteOfAwkwardMicrophoneSoundBecomesCallFrames) {
  FakeHost host;
  auto call = std::make_shared<RecordingCallSource>();
  host.engine->set_call_audio_source(call);
  ASSERT_TRUE(host.engine->acquire_microphone());
  SineSource sine(host.mic_config, 440, 0.5);
  // One minute of 44.1 kHz stereo. The frame count checked next would drift if the conversion lost
  // or gained samples along the way.
  feed(host, sine, 6000);

  ASSERT_EQ(call->frames.size(), 6000u);
  // Six frames are 60 ms of look-ahead: the chain sends silence until it has that much sound in
  // hand. -100 dB is the level of a silent frame.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(level_db(call->frames[i]), -100.0F) << "look-ahead frame " << i;
  }
  // A sine of amplitude 0.5 has an RMS of 0.5 / √2 = 0.354, which is -9.03 dB. Frame 3000 lies 30
  // s in, far from the look-ahead at the start.
  EXPECT_NEAR(level_db(call->frames[3000]), -9.0F, 0.5F);
  auto meter = host.engine->mic_level();
  EXPECT_NEAR(meter.db, -9.0F, 0.5F);
  EXPECT_TRUE(meter.open);
  EXPECT_TRUE(host.engine->spoke_within(1500ms));
  // `feed` left the clock 10 ms past the last frame, so the latest speech is inside a window of
  // 1500 ms but outside one of 0 ms.
  EXPECT_FALSE(host.engine->spoke_within(0ms));
  EXPECT_EQ(host.engine->microphone_permission(), "ok");

  auto status = host.engine->audio_status();
  EXPECT_TRUE(status.input_running);
  EXPECT_EQ(status.input_generation, 1u);
  EXPECT_EQ(status.input_rate, 44100u);
  EXPECT_EQ(status.input_channels, 2u);
  EXPECT_EQ(status.input_name, "USB Mic");
  EXPECT_EQ(status.host, "PulseAudio");
  EXPECT_GT(status.capture_p99_ms, 0.0F);

  // Six seconds of digital silence: nothing heard for more than 5 s.
  feed(host, sine, 600, true);
  EXPECT_EQ(host.engine->microphone_permission(), "silent");
  EXPECT_FALSE(host.engine->spoke_within(1500ms));
}

TEST(AudioEngine, UsersShareOneOpeningAndTheLastClosesIt) {
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_microphone());
  ASSERT_TRUE(host.engine->acquire_microphone());
  // The second acquire only adds a user; the device is not opened again.
  EXPECT_EQ(host.devices.openings().size(), 1u);
  SineSource sine(host.mic_config, 440, 0.5);
  feed(host, sine, 10);
  host.engine->release_microphone();
  EXPECT_EQ(host.devices.open_captures(), 1u);
  // Read before the last release: closing resets the level and the peak to -100 dB but has to keep
  // the threshold.
  float threshold = host.engine->mic_level().threshold;
  host.engine->release_microphone();
  host.engine->release_microphone();  // one too many: stays at 0
  EXPECT_EQ(host.engine->microphone_users(), 0u);
  EXPECT_EQ(host.devices.open_captures(), 0u);
  auto meter = host.engine->mic_level();
  EXPECT_EQ(meter.db, -100.0F);
  EXPECT_EQ(meter.peak_db, -100.0F);
  EXPECT_FALSE(meter.open);
  EXPECT_EQ(meter.threshold, threshold);
  // A closed microphone reports `missing`; `silent` is for one that is open and delivers nothing
  // audible.
  EXPECT_EQ(host.engine->microphone_permission(), "missing");
}

// A settings change re-opens the microphone on another thread while its last user lets go: whichever
// wins, the device never stays open without a user, and two releases at one user never wrap the count.
TEST(AudioEngine, AReopenRacingTheLastReleaseNeverLeavesTheMicrophoneOpen) {
  FakeHost host;
  // Repeated because each round may interleave the three threads differently, and one round could
  // pass by luck.
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(host.engine->acquire_microphone());
    std::thread reopen([&] { host.engine->restart_microphone_if_open(); });
    std::thread release_a([&] { host.engine->release_microphone(); });
    std::thread release_b([&] { host.engine->release_microphone(); });
    // All three threads are joined before the assertions, since returning from the test with a
    // joinable `std::thread` would terminate the process.
    reopen.join();
    release_a.join();
    release_b.join();
    // An assertion rather than an expectation: a user left over here would make the following
    // rounds start from a wrong count.
    ASSERT_EQ(host.engine->microphone_users(), 0u) << "round " << round;
    ASSERT_EQ(host.devices.open_captures(), 0u) << "round " << round;
  }
  ASSERT_TRUE(host.engine->acquire_microphone());  // the engine still opens afterwards
  EXPECT_EQ(host.devices.open_captures(), 1u);
}

// A remembered "no echo" for the output starts the canceller in headphone mode when the output or the
// microphone opens, but only while automatic echo handling is on.
TEST(AudioEngine, OpeningsStartTheEchoCancellerFromTheOutputsRememberedVerdict) {
  FakeHost host;
  host.engine->echo_memory().remember_echo_result("Speakers", EchoResult::NoEcho);
  auto settings = host.engine->audio_settings();
  settings.echo_auto = false;
  host.engine->apply_engine_settings(settings);
  ASSERT_TRUE(host.engine->acquire_output());
  // The remembered verdict is there, but with automatic handling off the opening ignores it.
  EXPECT_FALSE(host.engine->shared().echo_bypass.load());
  settings.echo_auto = true;
  host.engine->apply_engine_settings(settings);
  // Switching automatic handling on applies the verdict to the output that is already open, with
  // no new opening.
  EXPECT_TRUE(host.engine->shared().echo_bypass.load());
  host.engine->echo_memory().remember_echo_result("Speakers", EchoResult::Echo);
  // The newer verdict replaces the first under the same output name, and the microphone's opening
  // picks it up although the output has stayed open throughout.
  ASSERT_TRUE(host.engine->acquire_microphone());
  EXPECT_FALSE(host.engine->shared().echo_bypass.load());
  host.engine->release_microphone();
  host.engine->release_output();
}

// The capture chain's raw-mode trial: the next opening takes it (once) and opens raw under the auto
// policy although nothing is remembered for the microphone.
TEST(AudioEngine, ARequestedRawTrialIsTakenByTheNextOpeningOnly) {
  FakeHost host;
  // Stands in for the capture chain, which raises this flag when a trial is due.
  host.engine->shared().raw_probe_requested.store(true);
  ASSERT_TRUE(host.engine->acquire_microphone());
  EXPECT_FALSE(host.engine->shared().raw_probe_requested.load());
  EXPECT_TRUE(host.engine->shared().input_raw.load());
  // The flag was used up by the first opening, so this one follows the automatic policy alone and
  // comes out plain.
  host.engine->restart_microphone_if_open();
  EXPECT_FALSE(host.engine->shared().input_raw.load());
  ASSERT_EQ(host.devices.openings().size(), 2u);
  EXPECT_TRUE(host.devices.openings()[0].raw);
  EXPECT_FALSE(host.devices.openings()[1].raw);
  host.engine->release_microphone();
}

// Raw mode asked for but not to be had: the microphone opens as the system gives it and the warning
// names the reason; only a trial remembers the device as plain.
TEST(AudioEngine, ARawModeTheServerRefusesIsWarnedAboutWithItsReason) {
  struct Case {
    records::Policy policy;
    bool trial;
    std::optional<MicMode> remembered;
  };
  for (const Case& given :
       {Case{records::Policy::on, false, std::nullopt}, Case{records::Policy::auto_, true, MicMode::Plain}}) {
    SCOPED_TRACE(given.trial ? "trial" : "raw on");
    // Built before the host and so destroyed after it, which keeps the log capture in place for
    // the engine's whole life.
    route::testing::LogLines log;
    // A new host for each case, so that what the trial remembers about the microphone cannot leak
    // into another case.
    FakeHost host;
    host.devices.refuse_raw("the source «usb-mic» is not known to the sound server");
    records::AudioSettings settings;
    settings.input_raw = given.policy;
    host.engine->apply_engine_settings(settings);
    host.engine->shared().raw_probe_requested.store(given.trial);
    ASSERT_TRUE(host.engine->acquire_microphone());
    // The recorded opening shows what was asked for and the status what was obtained: raw was
    // requested and not granted, yet the acquire succeeded.
    ASSERT_TRUE(host.devices.openings().back().raw);
    EXPECT_FALSE(host.engine->audio_status().input_raw);
    EXPECT_TRUE(log.has(
        "warning brelk_core::audio: audio: microphone «USB Mic» cannot be opened in the raw mode (the source "
        "«usb-mic» is not known to the sound server) — opening it as the system gives it"));
    // An empty optional means nothing was stored, which is not the same as a stored `Plain`. An
    // explicit `on` that fails teaches the memory nothing.
    EXPECT_EQ(host.engine->shared().mic_memory.remembered("USB Mic"), given.remembered);
    host.engine->release_microphone();
  }
}

TEST(AudioEngine, AFailedOpeningLeavesTheCountAndIsRetried) {
  FakeHost host;
  host.devices.fail_next_open(Error("Connection refused"));
  auto first = host.engine->acquire_microphone();
  ASSERT_FALSE(first);
  // Each layer puts its own context in front, so the chain reads from the outermost step to the
  // device's own message.
  EXPECT_EQ(first.error().chain_text(), "open microphone: open capture: Connection refused");
  // A failed acquire holds no user, so the caller owes no release for it.
  EXPECT_EQ(host.engine->microphone_users(), 0u);
  auto status = host.engine->audio_status();
  EXPECT_EQ(status.input_error, "open microphone: open capture: Connection refused");
  EXPECT_EQ(host.engine->microphone_permission(), "missing");
  EXPECT_TRUE(host.engine->acquire_microphone());
  // The injected failure covers one opening; the retry succeeds and clears the stored error.
  EXPECT_FALSE(host.engine->audio_status().input_error);
}

TEST(AudioEngine, NoMicrophoneAtAll) {
  FakeHost host;
  host.devices.set_devices({});
  auto opened = host.engine->acquire_microphone();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "нет микрофона");
  // The generation counts openings that succeeded, and none did.
  EXPECT_EQ(host.engine->audio_status().input_generation, 0u);
}

TEST(AudioEngine, SettingsReopenOnlyForADeviceOrRawChange) {
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_microphone());
  records::AudioSettings settings;
  settings.input_volume = 50;
  settings.noise = records::NoiseMode::classic;
  host.engine->apply_engine_settings(settings);
  // Volume and noise mode take effect on the running capture, so the sound is not interrupted for
  // them.
  EXPECT_EQ(host.devices.openings().size(), 1u);
  settings.input_raw = records::Policy::on;
  host.engine->apply_engine_settings(settings);
  ASSERT_EQ(host.devices.openings().size(), 2u);
  EXPECT_TRUE(host.devices.openings()[1].raw);
  settings.input = "Monitor of";  // a name matches before an id
  host.engine->apply_engine_settings(settings);
  ASSERT_EQ(host.devices.openings().size(), 3u);
  EXPECT_EQ(host.devices.openings()[2].device_id, "speakers.monitor");
  EXPECT_FALSE(host.engine->audio_status().input_missing);
  settings.input = "unplugged";
  host.engine->apply_engine_settings(settings);
  EXPECT_TRUE(host.engine->audio_status().input_missing);
  EXPECT_EQ(host.engine->audio_status().input_name, "USB Mic");
  // Four openings so far: the first acquire, raw switched on, the monitor chosen, and the
  // fall-back to the default for a name that matches nothing.
  EXPECT_EQ(host.engine->audio_status().input_generation, 4u);
  // No users: a change is remembered for the next opening only.
  host.engine->release_microphone();
  settings.output = "arctis";
  host.engine->apply_engine_settings(settings);
  EXPECT_EQ(host.devices.openings().size(), 4u);
}

TEST(AudioEngine, TheSameBitrateWakesNobody) {
  FakeHost host;
  std::vector<records::VoiceBitrate> seen;
  host.engine->bitrate_watch().subscribe([&](records::VoiceBitrate b) { seen.push_back(b); });
  records::AudioSettings settings;
  host.engine->apply_engine_settings(settings);
  settings.bitrate = records::VoiceBitrate::kbps128;
  host.engine->apply_engine_settings(settings);
  host.engine->apply_engine_settings(settings);
  // Three applications give one call: the first repeats the bitrate already in force, the second
  // changes it, the third repeats the change. Subscribing does not report the current value
  // either.
  EXPECT_EQ(seen, std::vector{records::VoiceBitrate::kbps128});
}

TEST(AudioEngine, PlaybackReachesTheDeviceOnBothChannels) {
  FakeHost host;
  host.engine->play_pcm(std::vector<std::int16_t>(480, 1000));  // no output: dropped
  ASSERT_TRUE(host.engine->acquire_output());
  // 960 mono samples are two 10 ms periods, of which the render below takes one.
  host.engine->play_pcm(std::vector<std::int16_t>(960, 1000));
  auto rendered = host.devices.render("");
  ASSERT_EQ(rendered.size(), 1u);
  // 480 samples for each of 2 channels at 2 bytes each, 1,920 bytes in all.
  ASSERT_EQ(rendered[0].size(), 480u * 2 * 2);
  // The device buffer is raw bytes holding interleaved 16-bit samples, so the first two values are
  // the same instant on the left and right channels.
  auto* s = reinterpret_cast<const std::int16_t*>(rendered[0].data());
  EXPECT_EQ(s[0], 1000);
  EXPECT_EQ(s[1], 1000);
  EXPECT_EQ(host.engine->audio_status().output_name, "Speakers");
  EXPECT_TRUE(host.engine->audio_status().output_running);

  host.engine->set_output_deafened(true);
  host.engine->play_pcm(std::vector<std::int16_t>(480, 1000));
  rendered = host.devices.render("");
  // Half of the first 960 samples had not been rendered yet, so a zero here shows that deafening
  // silences sound already queued as well as new sound.
  EXPECT_EQ(reinterpret_cast<const std::int16_t*>(rendered[0].data())[0], 0);
  host.engine->release_output();
  EXPECT_EQ(host.devices.open_playbacks(), 0u);
}

TEST(AudioEngine, UiTonesPlayWhileVoiceSoundsAreOnAndRefuseUnknownNumbers) {
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_output());
  EXPECT_FALSE(host.engine->play_ui_tone(11));
  EXPECT_EQ(host.engine->shared().mixer.sources(), 0u);
  host.engine->set_voice_sounds(false);
  // The result says whether the number is a known tone, not whether it plays: with voice sounds
  // off it is still true, and the mixer gets no source.
  EXPECT_TRUE(host.engine->play_ui_tone(7));
  EXPECT_EQ(host.engine->shared().mixer.sources(), 0u);
  host.engine->set_voice_sounds(true);
  EXPECT_TRUE(host.engine->play_ui_tone(7));
  EXPECT_EQ(host.engine->shared().mixer.sources(), 1u);
  for (int i = 0; i < 4; ++i) {  // 1,680 samples: four frames
    host.devices.render("");
  }
  // The fourth period carries only the last 240 samples (1,680 - 3 × 480); the mixer then lets the
  // finished source go.
  EXPECT_EQ(host.engine->shared().mixer.sources(), 0u);
}

TEST(AudioEngine, HeadphoneOutputsTurnTheEchoCancellerOff) {
  FakeHost host;
  records::AudioSettings settings;
  settings.output = "arctis";
  host.engine->apply_engine_settings(settings);
  ASSERT_TRUE(host.engine->acquire_output());
  // Automatic handling is on by default, and the chosen output counts as headphones, where the
  // speakers cannot reach the microphone.
  EXPECT_FALSE(host.engine->audio_status().echo_active);
  settings.echo_auto = false;
  host.engine->apply_engine_settings(settings);
  // With automatic handling off the kind of output no longer matters, and the canceller runs even
  // on headphones.
  EXPECT_TRUE(host.engine->audio_status().echo_active);
}

TEST(AudioEngine, MonitorLetsTheUserHearThemselvesAndSilencesTheCall) {
  FakeHost host;
  auto call = std::make_shared<RecordingCallSource>();
  host.engine->set_call_audio_source(call);
  records::AudioSettings settings;
  // With speech detection and noise reduction off, the tone comes through within the three periods
  // fed below; under the default settings six frames of look-ahead would still be silent.
  settings.vad_enabled = false;
  settings.noise = records::NoiseMode::off;
  host.engine->apply_engine_settings(settings);
  ASSERT_TRUE(host.engine->acquire_microphone());
  ASSERT_TRUE(host.engine->acquire_output());
  // The first argument turns the monitor on, the second says whether the call goes on hearing the
  // microphone meanwhile.
  host.engine->set_mic_monitor(true, false);
  SineSource sine(host.mic_config, 440, 0.5);
  feed(host, sine, 3);
  EXPECT_EQ(level_db(call->frames.back()), -100.0F);
  auto rendered = host.devices.render("");
  // 960 values are 480 samples on two channels. Both carry the same tone, so the level of the
  // interleaved data is still about -9 dB, above the limit of -12.
  EXPECT_GT(level_db(std::span(reinterpret_cast<const std::int16_t*>(rendered[0].data()), 960)), -12.0F);
  host.engine->set_mic_monitor(true, true);
  feed(host, sine, 3);
  EXPECT_GT(level_db(call->frames.back()), -12.0F);
  // A monitor whose output stalls never queues more than 200 ms.
  feed(host, sine, 50);
  // 200 ms at 48 kHz is 9,600 samples; the 50 periods just fed would have queued 24,000 without
  // the limit.
  EXPECT_LE(host.engine->shared().monitor_queue.size(), 9600u);
}

TEST(AudioEngine, RecordingCheckCapturesTheProcessedSound) {
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_microphone());
  // The length is in seconds, so the target is 48,000 samples.
  host.engine->start_mic_recording(1);
  SineSource sine(host.mic_config, 440, 0.5);
  feed(host, sine, 50);
  // 50 periods of 480 samples are 24,000 of 48,000, or one half.
  EXPECT_NEAR(*host.engine->mic_recording_progress(), 0.5F, 0.01F);
  // Taking too early returns nothing and leaves the recording running, as the complete one below
  // shows.
  EXPECT_FALSE(host.engine->take_mic_recording());
  // 110 periods in total, ten more than needed: the surplus must not make the recording longer
  // than its target.
  feed(host, sine, 60);
  auto recording = host.engine->take_mic_recording();
  ASSERT_TRUE(recording);
  EXPECT_EQ(recording->size(), 48000u);
  // Taking the finished recording also ends it, so there is no progress left to report.
  EXPECT_FALSE(host.engine->mic_recording_progress());
}

TEST(AudioEngine, ALostMicrophoneIsOpenedAgainOnTheDefault) {
  FakeHost host;
  records::AudioSettings settings;
  settings.input = "speakers.monitor";
  host.engine->apply_engine_settings(settings);
  ASSERT_TRUE(host.engine->acquire_microphone());
  // The device goes before the event is sent, because the re-open thread may look it up at once
  // and must no longer find it.
  host.devices.remove_device(audio::Direction::input, "speakers.monitor");
  host.devices.stream_event("speakers.monitor",
                            {audio::StreamEvent::Kind::device_lost, "speakers.monitor", ""});
  // The real clock sets the deadline; the virtual one moves only when a test advances it, so a
  // deadline on it would never pass.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (host.engine->audio_status().input_generation < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  auto status = host.engine->audio_status();
  EXPECT_EQ(status.input_generation, 2u);
  // The chosen device stays in the settings and is reported missing while the default serves in
  // its place.
  EXPECT_TRUE(status.input_missing);
  EXPECT_EQ(status.input_name, "USB Mic");
  // One capture, not two: the lost stream was closed when its replacement opened.
  EXPECT_EQ(host.devices.open_captures(), 1u);
}

// Waits in real time (the re-open runs on a thread of its own) until `done` holds.
template <class Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // Asked once more after the loop, so a condition that came true right at the deadline still
  // counts.
  return done();
}

// A device that comes back after a failed re-open (unplugged, plugged in again) is opened again, and so
// is one chosen again in the settings.
TEST(AudioEngine, ADeviceThatFailedToReopenIsOpenedWhenItReturnsOrIsChosenAgain) {
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_output());
  // Set before the event, since the re-open may start as soon as the event is delivered.
  host.devices.fail_next_open(Error("open playback: No such entity"));
  host.devices.stream_event("", {audio::StreamEvent::Kind::device_lost, "speakers", ""});
  ASSERT_TRUE(eventually([&] { return host.engine->audio_status().output_error.has_value(); }));
  // The re-open failed, yet the output still has its user, so a later retry needs no new acquire.
  EXPECT_EQ(host.devices.open_playbacks(), 0u);
  // The headset is not the device that was lost; its arrival is enough to try the opening again.
  host.devices.add_device(
      testing::device("usb-headset", "USB Headset", audio::Direction::output, host.out_config, "headset"));
  // The opening and the clearing of the error are two steps of the re-open thread.
  EXPECT_TRUE(eventually([&] {
    return host.devices.open_playbacks() == 1u && !host.engine->audio_status().output_error.has_value();
  })) << "a device plugged in";

  // The output is let go first, so the second half concerns the microphone alone.
  host.engine->release_output();
  ASSERT_TRUE(host.engine->acquire_microphone());
  host.devices.fail_next_open(Error("open capture: No such entity"));
  host.devices.stream_event("", {audio::StreamEvent::Kind::error, "", "stopped"});
  ASSERT_TRUE(eventually([&] { return host.engine->audio_status().input_error.has_value(); }));
  // Unchanged settings would leave a running microphone alone, but after a failed re-open they
  // start a new attempt. It runs within this call, so the checks below need no waiting.
  host.engine->apply_engine_settings(host.engine->audio_settings());  // the same device chosen again
  EXPECT_EQ(host.devices.open_captures(), 1u);
  EXPECT_FALSE(host.engine->audio_status().input_error.has_value());
}

// A chosen device unplugged leaves the sound on the system default; plugged back in, it is opened again
// and the sound goes there.
TEST(AudioEngine, AChosenDeviceThatReturnsIsOpenedAgainInPlaceOfTheDefault) {
  FakeHost host;
  records::AudioSettings settings;
  settings.input = "speakers.monitor";
  settings.output = "arctis";
  host.engine->apply_engine_settings(settings);
  ASSERT_TRUE(host.engine->acquire_microphone());
  ASSERT_TRUE(host.engine->acquire_output());
  ASSERT_EQ(host.engine->audio_status().output_name, "Arctis Nova 7");

  host.devices.remove_device(audio::Direction::output, "arctis");
  host.devices.stream_event("arctis", {audio::StreamEvent::Kind::device_lost, "arctis", ""});
  // The status turns to missing once the fall-back is in place, which makes it the signal that the
  // re-open thread is done.
  ASSERT_TRUE(eventually([&] { return host.engine->audio_status().output_missing; }));
  EXPECT_EQ(host.engine->audio_status().output_name, "Speakers");
  host.devices.add_device(
      testing::device("arctis", "Arctis Nova 7", audio::Direction::output, host.out_config, "speaker"));
  EXPECT_TRUE(eventually([&] {
    // One status per poll, so the flag and the name compared below come from the same reading.
    const auto status = host.engine->audio_status();
    return !status.output_missing && status.output_name == "Arctis Nova 7";
  })) << "the speaker plugged back in";
  // The default's stream was closed on the way back to the chosen device; otherwise two would be
  // open.
  EXPECT_EQ(host.devices.open_playbacks(), 1u);

  // The same round trip for the microphone, with the output left open on its returned device.
  host.devices.remove_device(audio::Direction::input, "speakers.monitor");
  host.devices.stream_event("speakers.monitor",
                            {audio::StreamEvent::Kind::device_lost, "speakers.monitor", ""});
  ASSERT_TRUE(eventually([&] { return host.engine->audio_status().input_missing; }));
  EXPECT_EQ(host.engine->audio_status().input_name, "USB Mic");
  host.devices.add_device(
      testing::device("speakers.monitor", "Monitor of Speakers", audio::Direction::input, host.out_config));
  EXPECT_TRUE(eventually([&] {
    const auto status = host.engine->audio_status();
    return !status.input_missing && status.input_name == "Monitor of Speakers";
  })) << "the microphone plugged back in";
  EXPECT_EQ(host.devices.open_captures(), 1u);
}

// Waits (in real time: the re-open runs on a thread of its own) for the opening after `generation`.
void await_opening(FakeHost& host, std::uint64_t generation) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Returns quietly at the deadline too, so the caller has to check the generation itself. With
  // `generation` 1, the wait ends at 2.
  while (host.engine->audio_status().input_generation <= generation &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
}

// A raw capture that fails while running comes back as the system gives it, and stays so across a
// change of device, until the raw-mode setting itself changes.
TEST(AudioEngine, ARawCaptureThatFailsWhileRunningReopensShared) {
  FakeHost host;
  records::AudioSettings settings;
  settings.input_raw = records::Policy::on;
  host.engine->apply_engine_settings(settings);
  ASSERT_TRUE(host.engine->acquire_microphone());
  ASSERT_TRUE(host.engine->audio_status().input_raw);
  host.devices.stream_event("", {audio::StreamEvent::Kind::error, "", "raw capture stopped"});
  await_opening(host, 1);
  auto status = host.engine->audio_status();
  EXPECT_EQ(status.input_generation, 2u);
  EXPECT_FALSE(status.input_raw);
  // Refused because the stream that failed was a raw one; a shared stream failing in the same way
  // leaves this flag alone.
  EXPECT_TRUE(host.engine->shared().raw_refused.load());
  ASSERT_EQ(host.devices.openings().size(), 2u);
  EXPECT_FALSE(host.devices.openings()[1].raw);

  settings.input = "speakers.monitor";  // another device: still refused
  host.engine->apply_engine_settings(settings);
  EXPECT_FALSE(host.engine->audio_status().input_raw);
  EXPECT_FALSE(host.devices.openings().back().raw);

  settings.input_raw = records::Policy::auto_;  // a new policy: raw may be tried again
  // Planted by hand, to show that a change of policy clears the trial's remembered device along
  // with the refusal.
  host.engine->shared().raw_probe_device = "USB Mic";
  host.engine->apply_engine_settings(settings);
  EXPECT_FALSE(host.engine->shared().raw_refused.load());
  EXPECT_EQ(host.engine->shared().raw_probe_device, "");
  settings.input_raw = records::Policy::on;
  host.engine->apply_engine_settings(settings);
  // The step through `auto_` lifted the refusal, so the same `on` that was held back before now
  // opens raw.
  EXPECT_TRUE(host.engine->audio_status().input_raw);
}

// A shared-mode stream that fails is re-opened as before, and refuses nothing.
TEST(AudioEngine, ASharedCaptureThatFailsLeavesRawModeAllowed) {
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_microphone());
  host.devices.stream_event("", {audio::StreamEvent::Kind::error, "", "stopped"});
  await_opening(host, 1);
  EXPECT_EQ(host.engine->audio_status().input_generation, 2u);
  EXPECT_FALSE(host.engine->shared().raw_refused.load());
}

TEST(DeviceList, MonitorsAreNotMicrophonesAndIdsAreUnique) {
  FakeHost host;
  auto snapshot = host.devices.snapshot();
  // Adds a third output with the id of the first; the list must come back with the two distinct
  // ones.
  snapshot->outputs.push_back(snapshot->outputs[0]);
  auto list = device_list(*snapshot);
  // The fake also has a monitor of the speakers as an input. It is left out of the list, although
  // a setting can still choose it by name or id.
  ASSERT_EQ(list.inputs.size(), 1u);
  EXPECT_EQ(list.inputs[0].id, "usb-mic");
  EXPECT_TRUE(list.inputs[0].is_default);
  EXPECT_EQ(list.outputs.size(), 2u);
  EXPECT_EQ(list.host, "PulseAudio");
}

TEST(DeviceList, LookupOrderAndFallBack) {
  FakeHost host;
  auto snapshot = host.devices.snapshot();
  struct Case {
    const char* name;
    const char* id;
    bool fell_back;
  };
  // A blank name means the default by choice and is no fall-back; an unknown one gets the same
  // device with the flag set. In between, names match whatever their case and also in part.
  for (auto [name, id, fell_back] :
       {Case{"  ", "speakers", false}, Case{"ARCTIS NOVA 7", "arctis", false}, Case{"nova", "arctis", false},
        Case{"nowhere", "speakers", true}, Case{"speakers", "speakers", false}}) {
    auto found = find_audio_device(snapshot, name, audio::Direction::output);
    // Stops here when nothing was found, since the next line follows the pointer.
    ASSERT_TRUE(found.device) << name;
    EXPECT_EQ(found.device->id, id) << name;
    EXPECT_EQ(found.fell_back, fell_back) << name;
  }
}

TEST(DeviceList, StreamConfigPrefersUsableFormatsAnd48k) {
  using audio::SampleFormat;
  auto d = testing::device("x", "X", audio::Direction::input, {44100, 2, SampleFormat::i24});
  // 48 kHz lies inside both ranges and beats the device's own 44.1 kHz; `f32` wins although `i16`
  // is listed first.
  d.ranges = {{2, 8000, 96000, SampleFormat::i16}, {2, 8000, 96000, SampleFormat::f32}};
  EXPECT_EQ(choose_stream_config(d, audio::Direction::input),
            (audio::StreamConfig{48000, 2, SampleFormat::f32}));
  // This range ends below 48 kHz, so 44.1 kHz is taken, with the one channel the range offers
  // instead of the device's two.
  d.ranges = {{1, 8000, 44100, SampleFormat::f32}};
  EXPECT_EQ(choose_stream_config(d, audio::Direction::input),
            (audio::StreamConfig{44100, 1, SampleFormat::f32}));
  // With no ranges to choose from, the device's own configuration is used as it is, even in a
  // format otherwise passed over.
  d.ranges = {};
  EXPECT_EQ(choose_stream_config(d, audio::Direction::input).format, SampleFormat::i24);
}

// The playback test variables change outputs only, and only to the values they allow.
TEST(DeviceList, PlaybackTestVariablesChangeOutputsOnlyAndOnlyToAllowedValues) {
  using audio::SampleFormat;
  struct Variable {
    const char* name;
    // The environment belongs to the whole process, so the destructor removes the variable again
    // and no value reaches the next case or test.
    explicit Variable(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
    ~Variable() { ::unsetenv(name); }
  };
  auto d = testing::device("x", "X", audio::Direction::output, {48000, 2, SampleFormat::f32});
  d.ranges = {{2, 8000, 96000, SampleFormat::f32}};
  struct Case {
    const char* rate;
    const char* channels;
    std::uint32_t output_rate;
    std::uint16_t output_channels;
  };
  // A leading plus is accepted; a trailing space, a minus, an empty text, a lone plus and a number
  // too large for 64 bits are not. 22050 and 4 are well formed but not allowed. Each variable is
  // judged alone: 44100 holds although its channel count is refused.
  for (const auto& [rate, channels, output_rate, output_channels] :
       {Case{"+96000", "6", 96000, 6}, Case{"96000 ", "4", 48000, 2}, Case{"-48000", "", 48000, 2},
        Case{"22050", "+", 48000, 2}, Case{"44100", "99999999999999999999", 44100, 2}}) {
    Variable qa_rate("BRELK_PLAYBACK_QA_RATE", rate);
    Variable qa_channels("BRELK_PLAYBACK_QA_CHANNELS", channels);
    const auto output = choose_stream_config(d, audio::Direction::output);
    EXPECT_EQ(output.rate, output_rate) << rate;
    EXPECT_EQ(output.channels, output_channels) << channels;
    // The same device and the same variables, asked for as an input: the result has to stay at the
    // unmodified 48 kHz and two channels.
    const auto input = choose_stream_config(d, audio::Direction::input);
    EXPECT_EQ(input.rate, 48000U) << "a microphone ignores " << rate;
    EXPECT_EQ(input.channels, 2U);
  }
}

TEST(DeviceList, HeadphoneWords) {
  // Either argument is enough: here the form factor decides under a meaningless name, while the
  // next lines rely on the name against a form factor of `speaker` or `unknown`.
  EXPECT_TRUE(looks_like_headphones("Anything", "headset"));
  EXPECT_TRUE(looks_like_headphones("Arctis Nova 7", "speaker"));
  EXPECT_TRUE(looks_like_headphones("HyperX Cloud III", "speaker"));
  EXPECT_TRUE(looks_like_headphones("НАУШНИКИ", "unknown"));
  // `handset` is a form factor of its own and must not pass for `headset`.
  EXPECT_FALSE(looks_like_headphones("Built-in Audio", "handset"));
}

}  // namespace
}  // namespace brelk::audio_engine
