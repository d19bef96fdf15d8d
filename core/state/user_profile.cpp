/*
 * Writes a profile as a JSON object, leaving out the key of an unset part instead of writing null.
 */
#include "core/state/user_profile.h"

namespace brelk::state {

nlohmann::json user_profile_json(const UserProfile& profile) {
  nlohmann::json out = {{"id", profile.id}};
  if (profile.name) {
    out["name"] = *profile.name;
  }
  if (profile.hue) {
    out["hue"] = *profile.hue;
  }
  if (profile.presence) {
    out["presence"] = *profile.presence;
  }
  return out;
}

}  // namespace brelk::state
