#include "core/snapshot/annotate.h"

#include "base/text/json_read.h"
#include "base/records/community.h"
#include "base/records/connection.h"
#include <fmt/format.h>
#include <limits>
#include "base/records/community.h"
#include "base/records/connection.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

struct Totals {
  std::uint32_t unread = 0;
  std::uint32_t mentions = 0;
};

std::map<std::string, Totals> mark_channels(const state::AppState& state, json& channels) {
  std::map<std::string, Totals> totals;
  for (auto& [server_id, list] : channels.items()) {
    if (!list.is_array()) {
      continue;
    }
    for (json& channel : list) {
      auto id = json_read::string_at(channel, "id");
      if (!id) {
        continue;
      }
      std::string_view room = *id;
      if (room.starts_with("voice:")) {
        room.remove_prefix(6);
      }
      auto counts = state.unread.find(std::string(room));
      if (counts == state.unread.end()) {
        continue;
      }
      if (counts->second.count != 0) {
        channel["unread"] = true;
        channel["unreadCount"] = counts->second.count;
      }
      if (counts->second.mentions != 0) {
        channel["mentions"] = counts->second.mentions;
      }
      Totals& row = totals[server_id];
      row.unread += counts->second.count;
      row.mentions += counts->second.mentions;
    }
  }
  return totals;
}

}  // namespace

void annotate_snapshot(const state::AppState& state, const std::string& recovery, json& snapshot) {
  std::map<std::string, Totals> totals;
  if (auto channels = snapshot.find("channels"); channels != snapshot.end() && channels->is_object()) {
    totals = mark_channels(state, *channels);
  }
  if (auto servers = snapshot.find("servers"); servers != snapshot.end() && servers->is_array()) {
    for (json& server : *servers) {
      auto id = json_read::string_at(server, "id");
      auto row = id ? totals.find(*id) : totals.end();
      if (row == totals.end()) {
        continue;
      }
      if (row->second.unread != 0) {
        server["unread"] = true;
      }
      if (row->second.mentions != 0) {
        server["mentions"] = row->second.mentions;
      }
    }
  }
  records::annotate_connection(snapshot, state.sync_status, state.voice_conn);
  json devices = json::array();
  records::id_name_objects(devices, state.new_devices);
  snapshot["newDevices"] = std::move(devices);
  snapshot["recovery"] = recovery;
  snapshot["dnd"] = state.prefs.dnd;
  snapshot["status"] = state.own_status.empty() ? "online" : state.own_status;
}

}  // namespace brelk::snapshot
