#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brelk::chat {

using json = nlohmann::json;

// A message's place in its room's list: its `ts` when that is a non-negative integer, else after all.
std::uint64_t message_sort_key(const json& message);

// The first message whose `id` is that string; null when none.
json* find_message(std::vector<json>& list, const std::string& event_id);

// Appends and re-sorts stably, so equal times keep their order of arrival.
void add_message(std::vector<json>& list, json message);

// The record of a user known only by id: {id, name: the local part, hue, presence "online"}.
json user_stub_json(const std::string& user_id);

// The local part of a user id: leading "@" dropped, up to the first ":".
std::string user_local_part(const std::string& user_id);

}  // namespace brelk::chat
