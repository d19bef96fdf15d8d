/*
 * Makes the community keys of each server and attaches them to its entry as `kept`. A space's
 * state is read once into a record that holds for any time and any link service, and the time-out
 * ends are read beside it. make_server_keys then joins the two with the current time and the link
 * service, and shares the record's own keys when neither changes anything. add_server_records
 * keeps the outcome per server and makes it again only when a reading, the link service or the set
 * of running time-outs has changed.
 */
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

// An empty list writes no key at all, so the page sees a missing key rather than an empty array.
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
  // All levels are held, those at 0 and below too, so that the roles can be filtered again for a
  // link service without reading the space.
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
  // A public join rule decides before the invite level is looked at. Without it, an invite level
  // of 49 gives "open" and 50 gives "closed"; a space with no join rule is judged by the level as
  // well.
  if (join_rule(source, space_id) == "public") {
    record["mode"] = "community";
  } else {
    record["mode"] = info.levels.invite < 50 ? "open" : "closed";
  }
  put_list(record, "stickers", rooms::space_stickers(source, space_id));
  put_list(record, "emoji", rooms::space_emoji(source, space_id));
  put_list(record, "sounds", rooms::space_sounds(source, space_id));
  put_list(record, "customRoles", rooms::space_roles(source, space_id));
  // The thresholds are read from the event itself, as their defaults differ from those of the
  // levels above. Without the event, a null content makes each one take its default.
  auto levels_event = source.state_event(space_id, "m.room.power_levels", "");
  record["thresholds"] = thresholds_json(levels_event ? json_read::at(*levels_event, "content") : json());
  // The end is not compared with the time, because this reading is kept while time passes. An
  // ended time-out of the user's own is therefore still given.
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

// The keys of a server whose time-outs or link service change what its space's reading shows: that reading's
// keys with them, written once as well.
std::shared_ptr<const KeptFields> with_own_keys(const KeptFields& fields, nlohmann::json roles,
                                                nlohmann::json running) {
  // The reading is shared with other builds, so the changed keys go into a copy. Null roles mean
  // that the reading's roles stay.
  json values = fields.values();
  if (!roles.is_null()) {
    values["roles"] = std::move(roles);
  }
  if (!running.empty()) {
    values["timeouts"] = std::move(running);
  }
  return std::make_shared<const KeptFields>(std::move(values));
}

// Whether the kept keys were made of the same readings.
struct Readings {
  std::shared_ptr<const ServerRecordReading> record;
  std::shared_ptr<const std::map<std::string, std::uint64_t>> ends;
};

Readings read_server(AccountSource& source, const std::string& space_id) {
  return {rooms::kept_shared<&read_server_record>(source, space_id),
          rooms::kept_shared<&read_timeout_ends>(source, space_id)};
}

// The server's keys, and when the first of its running time-outs ends (never: the largest time).
std::pair<std::shared_ptr<const KeptFields>, std::uint64_t> make_server_keys(const ServerRecordInputs& inputs,
                                                                             const Readings& readings) {
  const auto& levels = readings.record->member_levels;
  json roles;
  // A link service without a level above 0 is not in the reading's roles to begin with, so only
  // one above 0 needs roles of its own.
  if (auto link = inputs.link_service_user ? levels.find(*inputs.link_service_user) : levels.end();
      link != levels.end() && link->second > 0) {
    roles = member_levels_json(levels, inputs.link_service_user);
  }
  json running = json::object();
  // The largest time stands for no running time-out, and these keys then never run out by time.
  std::uint64_t until = ~std::uint64_t{0};
  for (const auto& [user, end] : *readings.ends) {
    // A time-out that ends exactly now is over. At 1,000,000 an end of 1,000,001 still runs and
    // becomes `until`, while an end of 1,000,000 is left out.
    if (end > inputs.now_ms) {
      running[user] = end;
      until = std::min(until, end);
    }
  }
  if (roles.is_null() && running.empty()) {
    // The pointer owns the whole reading but points at its fields, so a server with nothing of its
    // own costs no copy.
    return {std::shared_ptr<const KeptFields>(readings.record, &readings.record->fields), until};
  }
  return {with_own_keys(readings.record->fields, std::move(roles), std::move(running)), until};
}

// The id must parse as a room id before the store is asked for it.
bool known_space(AccountSource& source, const std::string& id) {
  return records::RoomId::parse(id) && source.room(id);
}

}  // namespace

json member_levels_json(const std::map<std::string, std::int64_t>& users,
                        const std::optional<std::string>& link_service_user) {
  json out = json::object();
  for (const auto& [user, level] : users) {
    // An empty optional differs from every user, so without a link service only the level filters.
    if (level > 0 && user != link_service_user) {
      out[user] = level;
    }
  }
  return out;
}

// A value that cannot be read as a number falls back like a missing one. Channels and pins fall
// back to the content's state_default, the others to fixed numbers: with a state_default of 40 and
// only pins set, to 20, channels give 40, pins 20 and power still 100.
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

void KeptServerRecords::forget() {
  // The mutex is held by a build for its whole pass, so this waits for a running build to end.
  std::lock_guard lock(mutex_);
  servers_.clear();
  last_ = {};
}

std::uint64_t KeptServerRecords::made() const {
  std::lock_guard lock(mutex_);
  return made_;
}

void add_server_records(AccountSource& source, const ServerRecordInputs& inputs,
                        std::vector<ServerEntry>& servers, KeptServerRecords& kept) {
  // A build that finds the lock taken does not wait: it makes the keys for itself and leaves the
  // kept entries and the counter alone.
  const std::unique_lock turn(kept.mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    for (ServerEntry& server : servers) {
      const std::string id = json_read::text_at(server.own, "id");
      if (known_space(source, id)) {
        server.kept = make_server_keys(inputs, read_server(source, id)).first;
      }
    }
    return;
  }
  // The count is raised before use, so the first build is 1 and an entry with build 0 has never
  // been filled.
  const std::uint64_t build = ++kept.builds_;
  // A space not written since the build before is read as that build read it.
  const auto writes = source.build_writes();
  const bool follows = writes && writes->follows(kept.last_);
  KeptInOrder<KeptServerRecords::Kept>::Pass pass(kept.servers_);
  for (ServerEntry& server : servers) {
    const json* id_value = server_field(server, "id");
    if (id_value == nullptr || !id_value->is_string()) {
      continue;
    }
    const std::string& id = id_value->get_ref<const std::string&>();
    // Made by an earlier build when it has one.
    KeptServerRecords::Kept& entry = pass.at(id, [&](const KeptServerRecords::Kept& k) {
      return k.listed != nullptr && k.listed == server.listed;
    });
    // A space may be skipped only if the reported writes follow on from the last build's stamp,
    // the entry was filled before, and the space is not among the rooms written.
    const bool unwritten = follows && entry.build != 0 && !writes->rooms->contains(id);
    if (!unwritten && !known_space(source, id)) {
      // Resetting the entry sets its build back to 0, so the space is checked again in the next
      // build even if nothing is written to it.
      entry = {.listed = server.listed};  // nothing kept for it
      continue;
    }
    // The keys hold until the moment the first running time-out ends: with `until` at 1,000,001
    // they are good at 1,000,000 and made anew at 1,000,001.
    const bool current = inputs.now_ms < entry.until && entry.link_service_user == inputs.link_service_user;
    if (!unwritten || !current) {
      const Readings readings = read_server(source, id);
      // A written space may still give the same readings, and then its keys stay. Comparing
      // pointers is enough, because the entry holds the old readings and their addresses cannot be
      // reused.
      if (!current || entry.reading != readings.record || entry.ends != readings.ends) {
        ++kept.made_;
        auto [fields, until] = make_server_keys(inputs, readings);
        entry = {.reading = readings.record,
                 .ends = readings.ends,
                 .link_service_user = inputs.link_service_user,
                 .until = until,
                 .fields = std::move(fields)};
      }
    }
    // These are set after the entry may have been replaced above, which clears both.
    entry.build = build;
    entry.listed = server.listed;
    server.kept = entry.fields;
  }
  // Without a report of writes the stamp is blanked, so that no later build takes this one as its
  // starting point.
  kept.last_ = writes ? writes->stamp : AccountSource::BuildStamp{};
}

}  // namespace brelk::snapshot
