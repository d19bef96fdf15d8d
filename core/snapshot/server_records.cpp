#include "core/snapshot/server_records.h"

#include "base/records/record.h"
#include "base/records/room_id.h"
#include "base/records/state_events.h"
#include "base/text/json_read.h"
#include "base/text/shown_text.h"
#include "core/rooms/space_assets.h"
#include "core/rooms/space_info.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

constexpr std::string_view kTimeoutType = "org.zorv.brelk.timeout";

template <class T>
void put_list(json& record, const char* key, const std::vector<T>& entries) {
  if (entries.empty()) {
    return;
  }
  json list = json::array();
  for (const T& entry : entries) {
    list.push_back(records::to_value(entry));
  }
  record[key] = std::move(list);
}

std::string join_rule(AccountSource& source, const std::string& space_id) {
  auto event = source.state_event(space_id, "m.room.join_rules", "");
  return event ? json_read::text_at(*event, "content", "join_rule") : std::string();
}

// What the space's state alone gives, for the account's own user: everything but the running time-outs.
// Its roles are every member's above level 0; a build that leaves out a link service among them writes its
// own.
struct ServerRecordReading {
  KeptFields fields;
  std::map<std::string, std::int64_t> member_levels;
};

ServerRecordReading read_server_record(AccountSource& source, const std::string& space_id) {
  json record = json::object();
  const std::string me = source.own_user_id();
  const rooms::SpaceInfo info = rooms::load_space_info(source, space_id);
  if (!info.topic.empty()) {
    record["desc"] = text::shown_text(info.topic, text::kShownTopic);
  }
  record["myLevel"] = info.levels.user_level(me);
  record["levels"] = rooms::power_level_actions_json(info.levels);
  if (join_rule(source, space_id) == "public") {
    record["mode"] = "community";
  } else {
    record["mode"] = info.levels.invite < 50 ? "open" : "closed";
  }
  put_list(record, "stickers", rooms::space_stickers(source, space_id));
  put_list(record, "emoji", rooms::space_emoji(source, space_id));
  put_list(record, "sounds", rooms::space_sounds(source, space_id));
  put_list(record, "customRoles", rooms::space_roles(source, space_id));
  auto levels_event = source.state_event(space_id, "m.room.power_levels", "");
  record["thresholds"] = thresholds_json(levels_event ? json_read::at(*levels_event, "content") : json());
  if (auto own = source.state_event(space_id, std::string(kTimeoutType), "u:" + me)) {
    if (auto until = json_read::u64_at(*own, "content", "until")) {
      record["myTimeout"] = {{"until", *until}, {"reason", json_read::text_at(*own, "content", "reason")}};
    }
  }
  record["roles"] = member_levels_json(info.levels.users, std::nullopt);
  record["creators"] = info.creators;
  if (info.avatar) {
    record["avatarMxc"] = *info.avatar;
  }
  return {.fields = KeptFields(std::move(record)), .member_levels = info.levels.users};
}

// Every time-out of the space with its end, running or not: kept with the space's reads, so that a build
// compares ends with the time rather than reading the events again.
std::map<std::string, std::uint64_t> read_timeout_ends(AccountSource& source, const std::string& space_id) {
  return records::collect_timeouts(source.state_events(space_id, std::string(kTimeoutType)), 0);
}

void add_server_record(AccountSource& source, const ServerRecordInputs& inputs, const std::string& space_id,
                       ServerEntry& server) {
  const auto reading = rooms::kept_shared<&read_server_record>(source, space_id);
  server.kept = std::shared_ptr<const KeptFields>(reading, &reading->fields);
  const auto& levels = reading->member_levels;
  if (auto link = inputs.link_service_user ? levels.find(*inputs.link_service_user) : levels.end();
      link != levels.end() && link->second > 0) {
    server.own["roles"] = member_levels_json(levels, inputs.link_service_user);
  }
  const auto ends = rooms::kept_shared<&read_timeout_ends>(source, space_id);
  json running = json::object();
  for (const auto& [user, until] : *ends) {
    if (until > inputs.now_ms) {
      running[user] = until;
    }
  }
  if (!running.empty()) {
    server.own["timeouts"] = std::move(running);
  }
}

}  // namespace

json member_levels_json(const std::map<std::string, std::int64_t>& users,
                        const std::optional<std::string>& link_service_user) {
  json out = json::object();
  for (const auto& [user, level] : users) {
    if (level > 0 && user != link_service_user) {
      out[user] = level;
    }
  }
  return out;
}

json thresholds_json(const json& content) {
  const std::int64_t state_default = rooms::json_int_or(json_read::at(content, "state_default"), 50);
  const json& events = json_read::at(content, "events");
  auto read = [&](const json& value, std::int64_t fallback) { return rooms::json_int_or(value, fallback); };
  json out = json::object();
  out["invite"] = read(json_read::at(content, "invite"), 0);
  out["kick"] = read(json_read::at(content, "kick"), 50);
  out["ban"] = read(json_read::at(content, "ban"), 50);
  out["redact"] = read(json_read::at(content, "redact"), 50);
  out["power"] = read(json_read::at(events, "m.room.power_levels"), 100);
  out["channels"] = read(json_read::at(events, "m.space.child"), state_default);
  out["pin"] = read(json_read::at(events, "m.room.pinned_events"), state_default);
  out["mention"] = read(json_read::at(content, "notifications", "room"), 50);
  out["voice"] = read(json_read::at(events, "org.zorv.brelk.voice_mute"), 50);
  return out;
}

void add_server_records(AccountSource& source, const ServerRecordInputs& inputs,
                        std::vector<ServerEntry>& servers) {
  for (ServerEntry& server : servers) {
    const std::string id = json_read::text_at(server.own, "id");
    if (!records::RoomId::parse(id) || !source.room(id)) {
      continue;
    }
    add_server_record(source, inputs, id, server);
  }
}

}  // namespace brelk::snapshot
