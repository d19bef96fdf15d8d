#include "base/records/audio_call.h"

namespace brelk::records {

nlohmann::json noise_mode_to_json(NoiseMode mode) {
  return to_value(mode);
}

nlohmann::json devices_json(const std::optional<AudioDeviceList>& devices) {
  return devices ? to_value(*devices) : nlohmann::json(nullptr);
}

nlohmann::json usage_full_answer(const ResourceUsage& usage, const std::optional<CallStats>& net,
                                 bool in_voice, const AudioCounters& audio) {
  nlohmann::json out = nlohmann::json::object();
  out["usage"] = to_value(usage);
  out["net"] = to_value(net);
  out["inVoice"] = in_voice;
  out["audio"] = {{"framesIn", audio.frames_in},
                  {"framesSent", audio.frames_sent},
                  {"framesOut", audio.frames_out},
                  {"gated", audio.gated}};
  return out;
}

}  // namespace brelk::records
