#include <algorithm>

#include "testing/homeserver/filters.h"
#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

std::string str(const json& value, const char* key) {
  auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A filter's part; an empty one when it is absent or null.
json part(const json& filter, const char* key) {
  auto found = filter.find(key);
  return found != filter.end() && found->is_object() ? *found : json::object();
}

}  // namespace

std::string Handlers::membership_before(const Room& room, const std::string& user_id,
                                        std::uint64_t position) const {
  std::string before;
  for (std::size_t index : room.timeline) {
    const Event& event = w_.events_[index];
    if (event.position >= position)
      break;
    const json& data = event.data;
    if (str(data, "type") == "m.room.member" && str(data, "state_key") == user_id)
      before = str(data["content"], "membership");
  }
  return before;
}

std::optional<Reply> Handlers::sync(bool may_wait) {
  const std::string& user_id = session_.user_id;
  User& user = w_.users_[user_id];
  std::optional<std::uint64_t> since;
  if (call_.query.contains("since")) {
    since = parse_stream_token(call_.query.at("since"));
    if (!since)
      return error_reply(400, "M_INVALID_PARAM", "Invalid since token");
  }
  json filter = json::object();
  if (call_.query.contains("filter")) {
    const std::string& text = call_.query.at("filter");
    if (text.starts_with("{")) {
      filter = json::parse(text, nullptr, false);
      if (filter.is_discarded())
        return error_reply(400, "M_BAD_JSON", "Invalid filter");
    } else if (auto found = user.filters.find(text); found != user.filters.end()) {
      filter = found->second;
    } else {
      return error_reply(400, "M_INVALID_PARAM", "Unknown filter");
    }
    if (auto problem = filter_problem(filter))
      return error_reply(400, "M_BAD_JSON", "Invalid filter: " + *problem);
  }
  // Syncing marks an offline user online, as servers do by default; "offline" (and "unavailable")
  // leave the presence as it is, and so does a presence the user set themselves.
  const auto asked = call_.query.find("set_presence");
  if ((asked == call_.query.end() || asked->second == "online") &&
      user.presence.value("presence", "offline") == "offline") {
    json online = {{"presence", "online"}, {"last_active_ago", 0}, {"currently_active", true}};
    if (user.presence.contains("status_msg"))
      online["status_msg"] = user.presence["status_msg"];
    user.presence = std::move(online);
    user.presence_position = w_.next_position();
    w_.changed();
  }
  const bool full_state = call_.query.contains("full_state") && call_.query.at("full_state") == "true";
  const json room_filter = part(filter, "room");
  const json timeline_filter = part(room_filter, "timeline");
  const json state_filter = part(room_filter, "state");
  const json event_fields = filter.value("event_fields", json());
  const std::size_t limit = timeline_filter.contains("limit") && timeline_filter["limit"].is_number_integer()
                                ? timeline_filter["limit"].get<std::size_t>()
                                : 10;
  // Lazy loading keeps the members out of the state but those the timeline shows (and the user).
  const bool lazy_members = lazy_loads_members(state_filter);
  const bool redundant_members = includes_redundant_members(state_filter);
  const auto served = [&](std::size_t index) { return with_event_fields(present(index), event_fields); };
  const auto shown = [&](const std::string& room_id, std::size_t index) {
    return passes_event_filter(timeline_filter, w_.events_[index].data, room_id);
  };
  const std::uint64_t from = since.value_or(0);
  const auto fresh = [&](std::uint64_t position) { return !since || position >= *since; };

  // Nothing in the room (events, typing, receipts, the user's room data) has come since `since`.
  const auto nothing_new = [&](const std::string& room_id, const Room& room) {
    if (fresh(room.typing_position) || fresh(room.receipts_position))
      return false;
    if (std::ranges::any_of(room.timeline,
                            [&](std::size_t index) { return fresh(w_.events_[index].position); }))
      return false;
    auto data = user.room_account_data.find(room_id);
    return data == user.room_account_data.end() ||
           std::ranges::none_of(data->second, [&](const auto& entry) { return fresh(entry.second.second); });
  };

  json join = json::object();
  json invite = json::object();
  json knock = json::object();
  json leave = json::object();
  for (const auto& [room_id, room] : w_.rooms_) {
    if (!passes_room_filter(room_filter, room_id))
      continue;
    auto member = room.state.find({"m.room.member", user_id});
    if (member == room.state.end())
      continue;
    const Event& member_event = w_.events_[member->second];
    const std::string state = str(member_event.data["content"], "membership");
    // A new member event that keeps the membership (a name or avatar change) is not a new membership.
    const bool membership_new =
        fresh(member_event.position) && (!since || membership_before(room, user_id, *since) != state);

    if (state == "invite" || state == "knock") {
      if (!membership_new && !full_state)
        continue;
      const char* section = state == "invite" ? "invite_state" : "knock_state";
      (state == "invite" ? invite
                         : knock)[room_id] = {{section, {{"events", stripped_state(room, user_id)}}}};
      continue;
    }
    if (state == "leave" || state == "ban") {
      if (!since || !membership_new)
        continue;
      json timeline = json::array();
      for (std::size_t index : room.timeline) {
        const Event& event = w_.events_[index];
        if (event.position >= *since && event.position <= member_event.position && shown(room_id, index))
          timeline.push_back(served(index));
      }
      leave[room_id] = {{"timeline", {{"events", timeline}, {"limited", false}}},
                        {"state", {{"events", json::array()}}}};
      continue;
    }
    if (state != "join")
      continue;

    const bool whole = !since || membership_new || full_state;
    // Most rooms of a large account have nothing new for an incremental sync: found out first, without
    // building their entry only to drop it.
    if (!whole && nothing_new(room_id, room))
      continue;
    std::vector<std::size_t> picked;
    for (std::size_t index : room.timeline) {
      if ((whole || w_.events_[index].position >= from) && shown(room_id, index))
        picked.push_back(index);
    }
    const bool limited = picked.size() > limit;
    if (limited)
      picked.erase(picked.begin(), picked.end() - static_cast<std::ptrdiff_t>(limit));
    json timeline_events = json::array();
    std::set<std::string> timeline_senders{user_id};
    for (std::size_t index : picked) {
      timeline_events.push_back(served(index));
      timeline_senders.insert(str(w_.events_[index].data, "sender"));
    }

    json state_events = json::array();
    for (const auto& [key, index] : room.state) {
      if (std::ranges::find(picked, index) != picked.end())
        continue;
      const bool is_member = key.first == "m.room.member";
      if (lazy_members && is_member && !timeline_senders.contains(key.second))
        continue;
      // An incremental sync that is not limited has the state changes in its timeline; lazy loading
      // with redundant members sends the members of the timeline's senders all the same.
      const bool changed = (whole || limited) && (whole || w_.events_[index].position >= from);
      if (!changed && !(lazy_members && redundant_members && is_member && !picked.empty()))
        continue;
      if (!passes_event_filter(state_filter, w_.events_[index].data, room_id))
        continue;
      state_events.push_back(served(index));
    }

    json ephemeral = json::array();
    if (fresh(room.typing_position) || whole) {
      json typing_users = json::array();
      for (const auto& [typist, expiry] : room.typing) {
        if (expiry > w_.now())
          typing_users.push_back(typist);
      }
      if (room.typing_position > 0 || !typing_users.empty()) {
        ephemeral.push_back({{"type", "m.typing"}, {"content", {{"user_ids", typing_users}}}});
      }
    }
    if ((fresh(room.receipts_position) || whole) && room.receipts_position > 0) {
      json content = json::object();
      for (const auto& [type, by_user] : room.receipts) {
        for (const auto& [reader, receipt] : by_user) {
          if (type == "m.read.private" && reader != user_id)
            continue;
          content[receipt["event_id"].get<std::string>()][type][reader] = receipt["data"];
        }
      }
      if (!content.empty())
        ephemeral.push_back({{"type", "m.receipt"}, {"content", content}});
    }

    json account_data = json::array();
    if (auto found = user.room_account_data.find(room_id); found != user.room_account_data.end()) {
      for (const auto& [type, entry] : found->second) {
        if (whole || fresh(entry.second))
          account_data.push_back({{"type", type}, {"content", entry.first}});
      }
    }

    if (!whole && timeline_events.empty() && ephemeral.empty() && account_data.empty())
      continue;

    std::size_t joined = 0;
    std::size_t invited = 0;
    json heroes = json::array();
    for (const auto& [key, index] : room.state) {
      if (key.first != "m.room.member")
        continue;
      const std::string value = str(w_.events_[index].data["content"], "membership");
      if (value == "join")
        ++joined;
      if (value == "invite")
        ++invited;
      if ((value == "join" || value == "invite") && key.second != user_id && heroes.size() < 5) {
        heroes.push_back(key.second);
      }
    }
    json entry = {
        {"timeline", {{"events", timeline_events}, {"limited", limited}}},
        {"state", {{"events", state_events}}},
        {"ephemeral", {{"events", ephemeral}}},
        {"account_data", {{"events", account_data}}},
        {"summary",
         {{"m.joined_member_count", joined}, {"m.invited_member_count", invited}, {"m.heroes", heroes}}},
        {"unread_notifications", {{"notification_count", 0}, {"highlight_count", 0}}}};
    if (!picked.empty())
      entry["timeline"]["prev_batch"] = stream_token(w_.events_[picked.front()].position);
    join[room_id] = entry;
  }

  json account_data = json::array();
  for (const auto& [type, entry] : user.account_data) {
    if (fresh(entry.second))
      account_data.push_back({{"type", type}, {"content", entry.first}});
  }

  json to_device = json::array();
  auto& queue = w_.to_device_[user_id + "|" + session_.device_id];
  // A since token acknowledges everything delivered before it.
  std::erase_if(queue, [&](const ToDevice& message) { return since && message.position < *since; });
  for (const auto& message : queue) {
    if (to_device.size() >= 100)
      break;
    to_device.push_back(message.event);
  }

  json presence = json::array();
  std::set<std::string> shared;
  for (const auto& [room_id, room] : w_.rooms_) {
    if (membership(room, user_id) != "join")
      continue;
    for (const auto& [key, index] : room.state) {
      if (key.first == "m.room.member" && str(w_.events_[index].data["content"], "membership") == "join") {
        shared.insert(key.second);
      }
    }
  }
  for (const auto& other : shared) {
    const User& other_user = w_.users_[other];
    if (other_user.presence_position == 0 || !fresh(other_user.presence_position))
      continue;
    presence.push_back({{"type", "m.presence"}, {"sender", other}, {"content", other_user.presence}});
  }

  const json device_lists = since ? device_list_changes(user_id, *since, w_.position_ + 1)
                                  : json{{"changed", json::array()}, {"left", json::array()}};
  const bool empty = join.empty() && invite.empty() && knock.empty() && leave.empty() &&
                     account_data.empty() && to_device.empty() && presence.empty() &&
                     device_lists["changed"].empty() && device_lists["left"].empty();
  if (since && empty && may_wait)
    return std::nullopt;

  json body = {{"next_batch", stream_token(w_.position_ + 1)},
               {"rooms", {{"join", join}, {"invite", invite}, {"knock", knock}, {"leave", leave}}},
               {"account_data", {{"events", account_data}}},
               {"to_device", {{"events", to_device}}},
               {"presence", {{"events", presence}}},
               {"device_lists", device_lists}};
  add_key_counts(body);
  return Reply{.body = body};
}

}  // namespace brelk::homeserver
