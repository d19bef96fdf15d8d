/*
 * Keeps a room's messages as JSON records in time order and builds placeholder user records.
 */
#include "core/chat/message_cache.h"

#include <algorithm>
#include <limits>

namespace brelk::chat {

std::uint64_t message_sort_key(const json& message) {
  auto ts = message.is_object() ? message.find("ts") : message.end();
  if (message.is_object() && ts != message.end()) {
    if (ts->is_number_unsigned()) {
      return ts->get<std::uint64_t>();
    }
    // Covers integers stored as signed. A negative, fractional or missing time falls through to
    // the largest key and sorts last.
    if (ts->is_number_integer() && ts->get<std::int64_t>() >= 0) {
      return static_cast<std::uint64_t>(ts->get<std::int64_t>());
    }
  }
  return std::numeric_limits<std::uint64_t>::max();
}

// Entries that are not objects or lack a string id are skipped. The pointer refers into the list,
// so adding a message can invalidate it.
json* find_message(std::vector<json>& list, const std::string& event_id) {
  for (auto& message : list) {
    if (!message.is_object()) {
      continue;
    }
    auto id = message.find("id");
    if (id != message.end() && id->is_string() && id->get_ref<const std::string&>() == event_id) {
      return &message;
    }
  }
  return nullptr;
}

void add_message(std::vector<json>& list, json message) {
  list.push_back(std::move(message));
  std::stable_sort(list.begin(), list.end(),
                   [](const json& a, const json& b) { return message_sort_key(a) < message_sort_key(b); });
}

std::string user_local_part(const std::string& user_id) {
  std::string_view rest = user_id;
  while (rest.starts_with('@')) {
    rest.remove_prefix(1);
  }
  return std::string(rest.substr(0, rest.find(':')));
}

json user_stub_json(const std::string& user_id) {
  // A 32-bit FNV-1a hash that wraps on overflow by design; one id gives the same hue each time,
  // from 0 to 359.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : user_id) {
    hash = (hash ^ c) * 16777619u;
  }
  return {{"id", user_id}, {"name", user_local_part(user_id)}, {"hue", hash % 360}, {"presence", "online"}};
}

}  // namespace brelk::chat
