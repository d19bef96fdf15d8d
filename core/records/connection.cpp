/*
 * Adds connection state to a JSON snapshot and builds default notification preferences, with the
 * language taken from LANG.
 */
#include "core/records/connection.h"

#include "core/base/env.h"

namespace brelk::records {

NotifyPrefs default_core_prefs() {
  NotifyPrefs prefs;
  auto lang = env::get("LANG");
  // "ru_RU.UTF-8" gives "ru"; an unset LANG gives "en".
  prefs.lang = lang && lang->starts_with("ru") ? "ru" : "en";
  return prefs;
}

nlohmann::json serialize_sync_status(const SyncStatus& status) {
  return to_value(status);
}

nlohmann::json serialize_voice_conn_state(const VoiceConnState& state) {
  return to_value(state);
}

void annotate_connection(nlohmann::json& snapshot, const std::optional<SyncStatus>& sync,
                         const std::optional<VoiceConnState>& voice_net) {
  // "conn" is written even without a sync status, whereas "net" needs a voice object already in
  // the snapshot.
  snapshot["conn"] = serialize_sync_status(sync.value_or(SyncStatus{}));
  if (!voice_net)
    return;
  auto voice = snapshot.find("voice");
  if (voice != snapshot.end() && voice->is_object())
    (*voice)["net"] = serialize_voice_conn_state(*voice_net);
}

}  // namespace brelk::records
