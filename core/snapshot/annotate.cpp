#include "core/snapshot/annotate.h"

#include <fmt/format.h>

#include <limits>

#include "base/records/community.h"
#include "base/records/connection.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

std::string time_of_day(std::uint64_t ts) {
  return fmt::format("{:02}:{:02}", (ts / 3'600'000) % 24, (ts / 60'000) % 60);
}

void mark_delivery(const state::AppState& state, const std::string& own_user_id, json& messages) {
  for (auto& [room_id, list] : messages.items()) {
    if (!list.is_array()) {
      continue;
    }
    const auto read = state.read_up_to.find(room_id);
    const std::uint64_t read_up_to = read == state.read_up_to.end() ? 0 : read->second;
    for (json& message : list) {
      if (!message.is_object() || json_at(message, "author") != json(own_user_id) ||
          !json_at(message, "status").is_null() || json_at(message, "deleted") == json(true)) {
        continue;
      }
      const std::uint64_t ts =
          json_u64(json_at(message, "ts")).value_or(std::numeric_limits<std::uint64_t>::max());
      message["status"] = ts > read_up_to ? "sent" : "read";
    }
  }
}

void add_pending(const state::AppState& state, const std::string& own_user_id, json& messages) {
  for (const state::OutboxItem& item : state.outbox) {
    json& list = messages[item.room];
    if (list.is_null()) {
      list = json::array();
    }
    if (!list.is_array()) {
      continue;
    }
    list.push_back(pending_message_json(item, own_user_id));
  }
}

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
      const json& id = json_at(channel, "id");
      if (!id.is_string()) {
        continue;
      }
      std::string_view room = id.get_ref<const std::string&>();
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

json pending_message_json(const state::OutboxItem& item, const std::string& own_user_id) {
  json message = {
      {"id", item.id},     {"author", own_user_id}, {"time", time_of_day(item.ts)},
      {"text", item.text}, {"ts", item.ts},         {"status", std::string(state::status_word(item.status))},
      {"local", true}};
  if (item.reply_to) {
    message["replyTo"] = *item.reply_to;
  }
  if (item.thread) {
    message["thread"] = *item.thread;
  }
  if (!item.error.empty()) {
    message["error"] = item.error;
  }
  if (item.file) {
    const records::FileMeta& meta = item.file->meta;
    json file = {{"name", meta.name},
                 {"size", ""},
                 {"bytes", meta.size},
                 {"kind", meta.kind},
                 {"mime", meta.mime},
                 {"progress",
                  item.total == 0 ? 0.0 : static_cast<double>(item.sent) / static_cast<double>(item.total)}};
    if (meta.extra.is_object()) {
      for (const auto& [key, value] : meta.extra.items()) {
        file[key] = value;
      }
    }
    message["file"] = std::move(file);
  }
  return message;
}

void annotate_snapshot(const state::AppState& state, const std::string& own_user_id,
                       const std::string& recovery, json& snapshot) {
  if (auto messages = snapshot.find("messages"); messages != snapshot.end() && messages->is_object()) {
    mark_delivery(state, own_user_id, *messages);
    add_pending(state, own_user_id, *messages);
  }
  std::map<std::string, Totals> totals;
  if (auto channels = snapshot.find("channels"); channels != snapshot.end() && channels->is_object()) {
    totals = mark_channels(state, *channels);
  }
  if (auto servers = snapshot.find("servers"); servers != snapshot.end() && servers->is_array()) {
    for (json& server : *servers) {
      const json& id = json_at(server, "id");
      auto row = id.is_string() ? totals.find(id.get<std::string>()) : totals.end();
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
}

}  // namespace brelk::snapshot
