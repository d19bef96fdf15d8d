/*
 * Checks the field-trial text from the environment, appends it to the default trial and keeps the
 * result for the process. A refused value leaves the default alone in the text and sets the flag
 * that triggers the warning.
 */
#include "core/voice_processing/field_trials.h"

#include <algorithm>

#include "base/env/env.h"
#include "base/log/log.h"

namespace brelk::voice_processing {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::apm";

}  // namespace

FieldTrials field_trials_for(const std::optional<std::string>& value) {
  FieldTrials trials{std::string(kDefaultFieldTrial), false};
  if (!value || value->empty()) {
    return trials;
  }
  const std::string& v = *value;
  bool ascii = std::all_of(v.begin(), v.end(),
                           [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; });
  auto slashes = std::count(v.begin(), v.end(), '/');
  // back() relies on the empty value having returned above. Names and groups pair up: "A/B/" has
  // two slashes, "A/B/C/" has three and is refused.
  if (!ascii || v.back() != '/' || slashes % 2 != 0) {
    trials.rejected = true;
    return trials;
  }
  trials.text += v;
  return trials;
}

const FieldTrials& install_field_trials() {
  static const FieldTrials trials = [] {
    FieldTrials t = field_trials_for(env::get("BRELK_WEBRTC_TRIALS"));
    if (t.rejected) {
      LOG_WARN("audio: BRELK_WEBRTC_TRIALS ignored, expected \"Name/Group/Name/Group/\"");
    }
    LOG_INFO("audio: field trials \"{}\" not applied: webrtc-audio-processing 0.3 has none", t.text);
    return t;
  }();
  return trials;
}

}  // namespace brelk::voice_processing
