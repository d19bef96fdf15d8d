#include "base/records/audio_call.h"

namespace brelk::records {

nlohmann::json noise_mode_to_json(NoiseMode mode) {
  return to_value(mode);
}

nlohmann::json devices_json(const std::optional<AudioDeviceList>& devices) {
  return devices ? to_value(*devices) : nlohmann::json(nullptr);
}

}  // namespace brelk::records
