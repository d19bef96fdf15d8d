#include "core/servers/channel_create.h"

#include <algorithm>
#include <charconv>

#include "base/text/json_read.h"
#include "core/rooms/community_records.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_state.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kVoiceRoomType = "org.zorv.brelk.voice";
constexpr std::string_view kCallMember = "org.matrix.msc3401.call.member";
constexpr std::uint64_t kNewRulesVersion = 12;
const std::string kCreateType = "m.room.create";

// The new rules (creators above every level) from room version 12 on; a version with letters is older.
bool new_rules(const json& create_content) {
  std::string_view version = "1";
  if (const auto& given = json_read::at(create_content, "room_version"); given.is_string()) {
    version = given.get_ref<const std::string&>();
  }
  if (version.starts_with('+')) {
    version.remove_prefix(1);
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
  return !version.empty() && error == std::errc() && end == version.data() + version.size() &&
         number >= kNewRulesVersion;
}

struct DerivedLevels {
  json levels;
  std::vector<std::string> additional_creators;
};

DerivedLevels derive_levels(rooms::LocalState& state, const std::string& own, const ChannelRequest& request,
                            const json& create_content, const json& space_levels) {
  const bool newer = new_rules(create_content);
  std::vector<std::string> creators = rooms::room_creators(state, request.space_id);
  if (creators.empty()) {
    creators.push_back(own);
  }
  for (auto& extra : json_read::strings_of(json_read::at(create_content, "additional_creators"))) {
    if (std::ranges::find(creators, extra) == creators.end()) {
      creators.push_back(std::move(extra));
    }
  }
  const std::int64_t state_default = rooms::json_int_or(json_read::at(space_levels, "state_default"), 50);
  const auto is_creator = [&](const std::string& user) {
    return std::ranges::find(creators, user) != creators.end();
  };
  std::map<std::string, std::int64_t> users;
  for (const auto& [user, value] : json_read::object_at(space_levels, "users").items()) {
    const std::int64_t level = rooms::json_int_or(value, 0);
    if (level > 0 && user != own && !is_creator(user)) {
      users[user] = level;
    }
  }
  DerivedLevels derived;
  if (newer) {
    std::ranges::copy_if(creators, std::back_inserter(derived.additional_creators),
                         [&](const std::string& user) { return user != own; });
  } else {
    const auto& space_users = json_read::object_at(space_levels, "users");
    const std::int64_t own_level =
        space_users.contains(own) ? rooms::json_int_or(space_users[own], kOwnerLevel) : kOwnerLevel;
    users[own] = std::max(kOwnerLevel, own_level);
    for (const auto& creator : creators) {
      users[creator] = kOwnerLevel;
    }
  }
  derived.levels = channel_power_content(space_levels, state_default, users);
  if (request.voice) {
    derived.levels["events"][std::string(kCallMember)] = 0;
  }
  if (request.is_private) {
    derived.levels["invite"] = kModeratorLevel;
  }
  if (request.read_only && !request.voice) {
    derived.levels["events_default"] = kModeratorLevel;
  }
  return derived;
}

json creation_content(const ChannelRequest& request, const std::vector<std::string>& additional_creators) {
  json content = json::object();
  if (request.voice) {
    content["type"] = kVoiceRoomType;
  }
  if (!additional_creators.empty()) {
    content["additional_creators"] = additional_creators;
  }
  return content;
}

// The user may add children to the space: its level reaches the space's m.space.child level.
Result<void> check_may_add_channels(rooms::LocalState& state, const std::string& space_id,
                                    const std::string& own) {
  const rooms::RoomLevels levels = rooms::load_room_levels(state, space_id);
  if (levels.user_level(own) < levels.space_child) {
    return fail(Error("M_FORBIDDEN: your level does not allow adding channels to this server")
                    .context("link channel to server"));
  }
  return {};
}

}  // namespace

json channel_power_content(const json& space_levels, std::int64_t state_default,
                           const std::map<std::string, std::int64_t>& users) {
  const auto level = [&](std::string_view key, std::int64_t fallback) {
    return rooms::json_int_or(json_read::at(space_levels, key), fallback);
  };
  return json{{"users", users},
              {"invite", level("invite", 0)},
              {"kick", level("kick", 50)},
              {"ban", level("ban", 50)},
              {"redact", level("redact", 50)},
              {"state_default", state_default},
              {"events",
               {{"org.zorv.brelk.voice_mute", 50},
                {"org.zorv.brelk.deleted", 50},
                {"org.zorv.brelk.voice_status", 0}}}};
}

rt::Task<Result<std::string>> create_channel_room(ServerEnv env, ChannelRequest request) {
  matrix::Client& client = *env.client;
  const std::string own = own_user_id(client);
  auto state = local_state(client);
  if (!state || !state->membership(request.space_id)) {
    co_return fail("unknown room " + request.space_id);
  }
  if (auto allowed = check_may_add_channels(*state, request.space_id, own); !allowed) {
    co_return fail(allowed.error());
  }
  // Without the space's create event the private and read-only levels could not be derived.
  auto create = co_await rooms::fetch_state_json(client, request.space_id, kCreateType, kNoKey);
  if (!create) {
    co_return fail(create.error().context("server create event"));
  }
  if (!*create) {
    co_return fail(Error("not found").context("server create event"));
  }
  const json create_content = rooms::content_of_answer(**create);
  auto space_levels = co_await fetch_levels(client, request.space_id);
  const DerivedLevels derived =
      derive_levels(*state, own, request, create_content, space_levels.value_or(json::object()));

  const json via = json::array({server_name_of(own)});
  json initial_state = json::array(
      {{{"type", "m.room.encryption"},
        {"state_key", ""},
        {"content",
         {{"algorithm", "m.megolm.v1.aes-sha2"},
          {"rotation_period_ms", 604'800'000},
          {"rotation_period_msgs", 100}}}},
       {{"type", "m.space.parent"}, {"state_key", request.space_id}, {"content", {{"via", via}}}}});
  if (request.is_private) {
    initial_state.push_back(
        {{"type", "org.zorv.brelk.channel_access"}, {"state_key", ""}, {"content", {{"private", true}}}});
  }
  json body = {{"name", request.name},
               {"initial_state", std::move(initial_state)},
               {"power_level_content_override", derived.levels}};
  if (json content = creation_content(request, derived.additional_creators); !content.empty()) {
    body["creation_content"] = std::move(content);
  }
  const auto invitees =
      rooms::channel_member_ids(present_members(*state, request.space_id), own,
                                rooms::load_room_levels(*state, request.space_id), request.is_private);
  if (!invitees.empty()) {
    body["invite"] = invitees;
  }
  auto created = co_await client.create_room(std::move(body));
  if (!created) {
    co_return fail(created.error().context("create channel"));
  }
  json link = {{"via", via}};
  auto linked = co_await rooms::put_state_retrying(client, env.clock, request.space_id, kSpaceChild, *created,
                                                   std::move(link));
  if (!linked) {
    co_return fail(linked.error().context("link channel to server"));
  }
  co_return *created;
}

rt::Task<bool> wait_until_known(ServerEnv env, std::string room_id, int checks,
                                std::chrono::milliseconds step) {
  for (int check = 0; check < checks; ++check) {
    if (room_known(*env.client, room_id)) {
      co_return true;
    }
    co_await env.clock.sleep_for(step);
  }
  co_return false;
}

}  // namespace brelk::servers
