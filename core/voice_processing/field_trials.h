#pragma once

#include <optional>
#include <string>

namespace brelk::voice_processing {

inline constexpr std::string_view kDefaultFieldTrial = "WebRTC-ApmEnforce48kHzProcessingRate/Enabled/";

struct FieldTrials {
  std::string text;       // the default trial, then the accepted value
  bool rejected = false;  // a value was given and refused
};

// The trial string from a value of `BRELK_WEBRTC_TRIALS`: accepted only when ASCII without NUL, ending in
// "/" and holding an even number of "/".
FieldTrials field_trials_for(const std::optional<std::string>& value);

// Settles the process's field trials once (later calls wait for the first and return its result) and
// warns about a refused value. The classic module has no field trials to take them: the first call logs
// that they are not applied.
const FieldTrials& install_field_trials();

}  // namespace brelk::voice_processing
