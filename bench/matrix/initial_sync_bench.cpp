// Applies a generated initial sync (1,000 rooms x 50 events) to fresh account stores and prints the
// events applied per second and the process's peak memory.
// Usage: brelk_matrix_initial_sync_bench [rooms] [events per room]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/matrix/store/account_stores.h"

namespace {

using brelk::matrix::json;

json make_sync(int rooms, int events_per_room) {
  json join = json::object();
  int counter = 0;
  for (int r = 0; r < rooms; ++r) {
    const std::string room_id = "!room" + std::to_string(r) + ":bench.local";
    json state = json::array();
    auto add_state = [&](const char* type, std::string key, json content) {
      state.push_back({{"type", type},
                       {"state_key", std::move(key)},
                       {"sender", "@owner:bench.local"},
                       {"event_id", "$s" + std::to_string(++counter)},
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
           {"event_id", "$e" + std::to_string(++counter)},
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

}  // namespace

int main(int argc, char** argv) {
  const int rooms = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int events_per_room = argc > 2 ? std::atoi(argv[2]) : 50;
  const json response = make_sync(rooms, events_per_room);

  const auto folder =
      std::filesystem::temp_directory_path() / ("brelk-sync-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto stores = brelk::matrix::store::AccountStores::open(folder, "bench passphrase");
  if (!stores) {
    std::fprintf(stderr, "bench: %s\n", stores.error().chain_text().c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  auto applied = (*stores)->apply_sync(response);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stores->reset();
  std::filesystem::remove_all(folder);
  if (!applied) {
    std::fprintf(stderr, "bench: %s\n", applied.error().chain_text().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double events = static_cast<double>(rooms) * events_per_room;
  std::printf("initial sync apply: %d rooms x %d events in %.3f s: %.0f events/s, peak memory %.1f MiB\n",
              rooms, events_per_room, seconds, events / seconds,
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
