/*
 * Gives the noise mode's JSON name through the generic enum conversion.
 */
#include "base/records/audio_call.h"

namespace brelk::records {

nlohmann::json noise_mode_to_json(NoiseMode mode) {
  return to_value(mode);
}

}  // namespace brelk::records
