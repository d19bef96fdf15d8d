#include "core/snapshot/annotate.h"

#include <string_view>

#include "base/records/community.h"
#include "base/records/connection.h"
#include "base/text/json_read.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

struct Totals {
  std::uint32_t unread = 0;
  std::uint32_t mentions = 0;
};

// A list is written into only where an entry's counts change: most are kept ones, shared.
std::map<std::string, Totals> mark_channels(const state::AppState& state, ChannelLists& channels) {
  std::map<std::string, Totals> totals;
  std::string room;
  for (auto& [server_id, list] : channels) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const ChannelEntry& channel = list[i];
      std::string_view id = channel.id;
      if (id.starts_with("voice:")) {
        id.remove_prefix(6);
      }
      room.assign(id);
      auto counts = state.unread.find(room);
      if (counts == state.unread.end()) {
        continue;
      }
      if (channel.unread_count != counts->second.count || channel.mentions != counts->second.mentions) {
        ChannelEntry& marked = list.edit()[i];
        marked.unread_count = counts->second.count;
        marked.mentions = counts->second.mentions;
      }
      Totals& row = totals[server_id];
      row.unread += counts->second.count;
      row.mentions += counts->second.mentions;
    }
  }
  return totals;
}

}  // namespace

void annotate_snapshot(const state::AppState& state, const std::string& recovery, Snapshot& built) {
  json& snapshot = built.record;
  const std::map<std::string, Totals> totals = mark_channels(state, built.channels);
  for (ServerEntry& server : built.servers) {
    auto id = json_read::string_at(server.own, "id");
    auto row = id ? totals.find(*id) : totals.end();
    if (row == totals.end()) {
      continue;
    }
    if (row->second.unread != 0) {
      server.own["unread"] = true;
    }
    if (row->second.mentions != 0) {
      server.own["mentions"] = row->second.mentions;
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
