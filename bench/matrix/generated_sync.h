#pragma once

// The initial sync answer the sync benches read: `rooms` joined rooms, each with eight state events (create,
// name, power levels, five members) and `events_per_room` text messages in its timeline. Event ids look as
// a homeserver's do (room version 4 and later): 43 characters of a hash in URL-safe base64, in no order, so
// that an index of them costs what it costs with a real account's.

#include <cstdint>
#include <string>

#include "platform/matrix/answer_json.h"

namespace brelk::bench {

// The `n`th event's id: distinct for every `n`, spread as a hash's are.
inline std::string generated_event_id(std::uint64_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string id = "$";
  std::uint64_t state = n;
  while (id.size() < 44) {
    // splitmix64: one well-mixed word per step.
    std::uint64_t word = (state += 0x9E3779B97F4A7C15ULL);
    word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9ULL;
    word = (word ^ (word >> 27)) * 0x94D049BB133111EBULL;
    word ^= word >> 31;
    for (int i = 0; i < 10 && id.size() < 44; ++i, word >>= 6)
      id += kAlphabet[word & 63];
  }
  return id;
}

inline matrix::json generated_sync(int rooms, int events_per_room) {
  using matrix::json;
  json join = json::object();
  int counter = 0;
  for (int r = 0; r < rooms; ++r) {
    const std::string room_id = "!room" + std::to_string(r) + ":bench.local";
    json state = json::array();
    auto add_state = [&](const char* type, std::string key, json content) {
      state.push_back({{"type", type},
                       {"state_key", std::move(key)},
                       {"sender", "@owner:bench.local"},
                       {"event_id", generated_event_id(++counter)},
                       {"origin_server_ts", 1700000000000 + counter},
                       {"content", std::move(content)}});
    };
    add_state("m.room.create", "", {{"room_version", "10"}, {"creator", "@owner:bench.local"}});
    add_state("m.room.name", "", {{"name", "Room " + std::to_string(r)}});
    add_state("m.room.power_levels", "", {{"users", {{"@owner:bench.local", 100}}}});
    for (int m = 0; m < 5; ++m) {
      const std::string user = "@user" + std::to_string(m) + ":bench.local";
      add_state("m.room.member", user,
                {{"membership", "join"}, {"displayname", "User " + std::to_string(m)}});
    }
    json timeline = json::array();
    for (int e = 0; e < events_per_room; ++e) {
      timeline.push_back(
          {{"type", "m.room.message"},
           {"sender", "@user" + std::to_string(e % 5) + ":bench.local"},
           {"event_id", generated_event_id(++counter)},
           {"origin_server_ts", 1700000000000 + counter},
           {"content", {{"msgtype", "m.text"}, {"body", "message number " + std::to_string(e)}}}});
    }
    join[room_id] = {
        {"state", {{"events", state}}},
        {"timeline", {{"events", timeline}, {"limited", true}, {"prev_batch", "p" + std::to_string(r)}}},
        {"summary", {{"m.joined_member_count", 5}}}};
  }
  return {{"next_batch", "s1"}, {"rooms", {{"join", join}}}};
}

}  // namespace brelk::bench
