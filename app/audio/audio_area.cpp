/*
 * Builds the engine, the microphone checks and the voice test around one blocking pool and one
 * clock, then lends them to the page's commands and reads the engine for the snapshot. The checks
 * and the voice test work on the same engine and send their events through the shell. Commands and
 * call sounds share one ring volume.
 */
#include "app/audio/audio_area.h"

#include <chrono>

#include "app/audio/audio_commands.h"
#include "app/audio/program_stages.h"
#include "base/fs/known_folders.h"

namespace brelk::app {
namespace {

// The closure holds a reference, so the shell has to outlive whatever keeps the emitter.
audio_engine::EmitEvent emitter(state::ShellOutlet& shell) {
  return [&shell](std::string_view event, const nlohmann::json& payload) { shell.emit(event, payload); };
}

}  // namespace

AudioArea::AudioArea(audio::AudioDevices& devices, rt::Executor executor, rt::Clock& clock,
                     state::ShellOutlet& shell)
    : executor_(std::move(executor)),
      clock_(clock),
      engine_(std::make_shared<audio_engine::AudioEngine>(devices, clock, program_processing_stages())),
      checks_(
          std::make_shared<audio_engine::MicChecks>(engine_, blocking_, clock, executor_, emitter(shell))),
      voice_test_(std::make_shared<audio_engine::VoiceTest>(
          engine_, checks_, blocking_, clock, emitter(shell), [] { return fs::documents_dir(); })) {}

Result<void> AudioArea::bind_commands(commands::CommandTable& table, capture::CapturePlatform& capture) {
  return bind_audio_commands(
      table, AudioCommandDeps{engine_, checks_, voice_test_, blocking_, clock_, ring_volume_, capture});
}

snapshot::AudioFacts AudioArea::audio_facts() {
  using namespace std::chrono_literals;
  snapshot::AudioFacts facts;
  facts.noise = engine_->audio_settings().noise;
  facts.status = engine_->audio_status();
  facts.mic_permission = engine_->microphone_permission();
  // Two windows over the same speech: a voice last heard 1 s ago gives false here and true below.
  facts.spoke_within_400ms = engine_->spoke_within(400ms);
  facts.spoke_within_1500ms = engine_->spoke_within(1500ms);
  facts.monitoring = engine_->shared().monitor_on.load();
  return facts;
}

}  // namespace brelk::app
