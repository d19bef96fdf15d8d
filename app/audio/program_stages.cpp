#include "app/audio/program_stages.h"

#include "base/env/env.h"
#include "core/voice_models/model_back_ends.h"
#include "core/voice_processing/env_settings.h"
#include "core/voice_processing/voice_stages.h"

namespace brelk::app {
namespace {

// What the environment asks of the model stages of one microphone opening, read at that moment.
voice_models::StageSettings model_stage_settings() {
  using namespace voice_processing;
  voice_models::StageSettings settings;
  settings.worker.flush_to_zero = env::get("BRELK_DENOISE_FTZ") != "off";
  settings.worker.tuning = {mumble_strength(), mumble_presence()};
  settings.dfn = {dfn_normalize(), denoise_rnnoise(), read_dfn_hf_floor()};
  settings.vad_rnnoise_only = env::get("BRELK_VAD") == "rnnoise";
  return settings;
}

// `BRELK_DFN_THRESH`, read once per process, for the one DeepFilterNet load.
voice_models::DfnThresholds dfn_load_thresholds() {
  const voice_processing::DfnThresholds& read = voice_processing::dfn_thresholds();
  return {.min_db = read.min_db, .max_db_erb = read.max_erb_db, .max_db_df = read.max_df_db};
}

}  // namespace

std::shared_ptr<audio_engine::ProcessingStages> program_processing_stages() {
  return voice_processing::voice_processing_stages(voice_models::model_back_ends(
      voice_models::program_voice_models(dfn_load_thresholds()), model_stage_settings));
}

}  // namespace brelk::app
