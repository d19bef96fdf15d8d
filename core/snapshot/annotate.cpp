/*
 * Adds values of the app state to a snapshot already built, writing into its JSON record in place.
 */
#include "core/snapshot/annotate.h"

#include "base/records/community.h"
#include "base/records/connection.h"

namespace brelk::snapshot {

using nlohmann::json;

void annotate_snapshot(const state::AppState& state, const std::string& recovery, Snapshot& built) {
  json& snapshot = built.record;
  records::annotate_connection(snapshot, state.sync_status, state.voice_conn);
  // Made as an array up front, so newDevices is a list even with no new device.
  json devices = json::array();
  records::id_name_objects(devices, state.new_devices);
  snapshot["newDevices"] = std::move(devices);
  snapshot["recovery"] = recovery;
  snapshot["dnd"] = state.prefs.dnd;
  // An empty own status is reported as "online".
  snapshot["status"] = state.own_status.empty() ? "online" : state.own_status;
}

}  // namespace brelk::snapshot
