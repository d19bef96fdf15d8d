/*
 * Works in two stages: filter_problem and room_event_filter_problem check a client's filter and
 * name the first fault found, and the remaining public functions apply a filter to events and
 * rooms. The second stage converts some values without checking their types, so filters must pass
 * the first stage before they are applied. Both stages look fields up through present(), which
 * makes a null field equal to an absent one.
 */
#include "testing/homeserver/filters.h"

#include <vector>

namespace brelk::homeserver {

namespace {

// The object test comes first, so asking a null or an array for a key gives false and at() is
// reached only when the key exists.
bool present(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && !object.at(key).is_null();
}

// `where` is put straight before the key, so it must bring its own dot: "room." and "rooms" give
// "room.rooms must be an array". An empty list is valid.
std::optional<std::string> string_list_problem(const json& object, const char* key,
                                               const std::string& where) {
  if (!present(object, key))
    return std::nullopt;
  const json& list = object.at(key);
  if (!list.is_array())
    return where + key + " must be an array";
  for (const auto& item : list) {
    if (!item.is_string())
      return where + key + " must hold strings";
  }
  return std::nullopt;
}

std::optional<std::string> bool_problem(const json& object, const char* key, const std::string& where) {
  if (present(object, key) && !object.at(key).is_boolean())
    return where + key + " must be a boolean";
  return std::nullopt;
}

// `where` comes without a final dot here, since it also names the filter itself: "room.timeline"
// gives "room.timeline must be an object" or "room.timeline.limit must be a non-negative integer".
// Without `of_room` the room-only fields are left unchecked.
std::optional<std::string> event_filter_problem(const json& filter, const std::string& where, bool of_room) {
  if (filter.is_null())
    return std::nullopt;
  if (!filter.is_object())
    return where + " must be an object";
  const std::string prefix = where + ".";
  // The type test guards the conversion. 0 passes; -1, 10.0 and "10" do not.
  if (present(filter, "limit") &&
      !(filter["limit"].is_number_integer() && filter["limit"].get<std::int64_t>() >= 0))
    return prefix + "limit must be a non-negative integer";
  for (const char* key : {"types", "not_types", "senders", "not_senders"}) {
    if (auto problem = string_list_problem(filter, key, prefix))
      return problem;
  }
  if (!of_room)
    return std::nullopt;
  for (const char* key : {"rooms", "not_rooms"}) {
    if (auto problem = string_list_problem(filter, key, prefix))
      return problem;
  }
  for (const char* key :
       {"contains_url", "include_redundant_members", "lazy_load_members", "unread_thread_notifications"}) {
    if (auto problem = bool_problem(filter, key, prefix))
      return problem;
  }
  return std::nullopt;
}

// "*" stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty())
    return text.empty();
  if (pattern.front() == '*') {
    // Lets the star swallow 0, 1, 2 and more characters until the rest fits. The bound includes
    // the full length so that a final star can match: for "m.room.*" and "m.room.message" the rest
    // is "message", and skip 7 leaves an empty text for the empty pattern.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_match(pattern.substr(1), text.substr(skip)))
        return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && glob_match(pattern.substr(1), text.substr(1));
}

// Whether `value` is in a list field; none when the field is absent or null.
std::optional<bool> listed(const json& filter, const char* key, const std::string& value, bool globs) {
  // None and false must stay distinct: an absent list restricts nothing, while an empty one
  // contains nothing, so "types": [] lets no event through.
  if (!present(filter, key))
    return std::nullopt;
  for (const auto& item : filter.at(key)) {
    if (item.is_string() && (globs ? glob_match(item.get<std::string>(), value) : item == value))
      return true;
  }
  return false;
}

std::string text_of(const json& event, const char* key) {
  auto found = event.is_object() ? event.find(key) : event.end();
  return event.is_object() && found != event.end() && found->is_string() ? found->get<std::string>() : "";
}

// Starts with one empty part, so back() is valid from the beginning and the result is never empty.
// A backslash takes the next character literally: content.m\.relates_to.key splits into "content",
// "m.relates_to" and "key". A backslash at the very end is kept as it is.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && i + 1 < path.size()) {
      parts.back() += path[++i];
    } else if (path[i] == '.') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  return parts;
}

}  // namespace

std::optional<std::string> filter_problem(const json& filter) {
  if (!filter.is_object())
    return "the filter must be an object";
  if (auto problem = string_list_problem(filter, "event_fields", ""))
    return problem;
  // A value that is not a string equals neither word, so it is refused here too.
  if (present(filter, "event_format") && filter["event_format"] != "client" &&
      filter["event_format"] != "federation")
    return "event_format must be client or federation";
  for (const char* key : {"presence", "account_data"}) {
    // A missing field becomes null, which event_filter_problem accepts. value() needs an object,
    // which the first check of this function ensures.
    if (auto problem = event_filter_problem(filter.value(key, json()), key, false))
      return problem;
  }
  const json room = filter.value("room", json());
  if (room.is_null())
    return std::nullopt;
  if (!room.is_object())
    return "room must be an object";
  for (const char* key : {"rooms", "not_rooms"}) {
    if (auto problem = string_list_problem(room, key, "room."))
      return problem;
  }
  if (auto problem = bool_problem(room, "include_leave", "room."))
    return problem;
  for (const char* key : {"timeline", "state", "ephemeral", "account_data"}) {
    if (auto problem = event_filter_problem(room.value(key, json()), std::string("room.") + key, true))
      return problem;
  }
  return std::nullopt;
}

std::optional<std::string> room_event_filter_problem(const json& filter) {
  return event_filter_problem(filter, "filter", true);
}

bool lazy_loads_members(const json& event_filter) {
  return present(event_filter, "lazy_load_members") && event_filter.at("lazy_load_members") == true;
}

bool includes_redundant_members(const json& event_filter) {
  return present(event_filter, "include_redundant_members") &&
         event_filter.at("include_redundant_members") == true;
}

bool passes_event_filter(const json& event_filter, const json& event, const std::string& room_id) {
  // No filter, for instance null, lets everything through.
  if (!event_filter.is_object())
    return true;
  const std::string type = text_of(event, "type");
  const std::string sender = text_of(event, "sender");
  // The defaults make absent lists neutral: not in a missing not_types, but in a missing types.
  // Exclusion wins: with types ["m.room.*"] and not_types ["m.room.member"], a member event is
  // dropped although types would accept it. Only types are matched with stars; senders and rooms
  // must be equal.
  if (listed(event_filter, "not_types", type, true).value_or(false) ||
      !listed(event_filter, "types", type, true).value_or(true))
    return false;
  if (listed(event_filter, "not_senders", sender, false).value_or(false) ||
      !listed(event_filter, "senders", sender, false).value_or(true))
    return false;
  if (listed(event_filter, "not_rooms", room_id, false).value_or(false) ||
      !listed(event_filter, "rooms", room_id, false).value_or(true))
    return false;
  // True demands a url key in the content, false forbids one, and an absent field asks nothing.
  // Only the key's presence counts, not its value. The conversion to bool throws on another type,
  // hence the earlier check.
  if (present(event_filter, "contains_url")) {
    const json content = event.is_object() ? event.value("content", json::object()) : json::object();
    const bool has_url = content.is_object() && content.contains("url");
    if (event_filter["contains_url"].get<bool>() != has_url)
      return false;
  }
  return true;
}

bool passes_room_filter(const json& room_filter, const std::string& room_id) {
  if (!room_filter.is_object())
    return true;
  return !listed(room_filter, "not_rooms", room_id, false).value_or(false) &&
         listed(room_filter, "rooms", room_id, false).value_or(true);
}

json with_event_fields(const json& event, const json& event_fields) {
  if (!event_fields.is_array() || !event.is_object())
    return event;
  json result = json::object();
  for (const auto& field : event_fields) {
    // Relies on event_fields having been checked to hold strings; another type would throw here.
    const auto parts = split_path(field.get<std::string>());
    const json* value = &event;
    for (const auto& part : parts) {
      // Walks down by pointer without copying. A path that leads nowhere, or through something
      // that is not an object, is left out of the result.
      value = value->is_object() && value->contains(part) ? &value->at(part) : nullptr;
      if (!value)
        break;
    }
    if (!value)
      continue;
    json* to = &result;
    // Creates the objects leading to the last part and reuses those already there, so content.body
    // and content.msgtype end up in one content object. The loop stops one part short because the
    // last key receives the value: content.body alone turns a text message into {"content":
    // {"body": "hi"}}.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!to->contains(parts[i]) || !(*to)[parts[i]].is_object())
        (*to)[parts[i]] = json::object();
      to = &(*to)[parts[i]];
    }
    (*to)[parts.back()] = *value;
  }
  return result;
}

}  // namespace brelk::homeserver
