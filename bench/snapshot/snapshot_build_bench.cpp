// Builds the UI snapshot of an account with 1,000 joined rooms in 50 servers, read from real account
// stores, and prints the time per build, the bytes of the emitted record and the longest stretch for
// which the builds kept the state lock from other users (seen by a thread that keeps trying it).
// Usage: brelk_snapshot_build_bench [rooms] [servers] [builds]

#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/records/text_writer.h"
#include "core/snapshot/build.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/matrix/store/snapshot_account.h"

namespace {

using brelk::matrix::json;
constexpr const char* kOwnUser = "@me:bench.local";

json state_event(const char* type, std::string key, json content, int& counter) {
  return {{"type", type},
          {"state_key", std::move(key)},
          {"sender", "@owner:bench.local"},
          {"event_id", "$s" + std::to_string(++counter)},
          {"origin_server_ts", 1700000000000 + counter},
          {"content", std::move(content)}};
}

json make_sync(int rooms, int servers) {
  json join = json::object();
  int counter = 0;
  const int channels = rooms - servers;
  for (int r = 0; r < rooms; ++r) {
    const bool is_server = r < servers;
    const std::string room_id = "!room" + std::to_string(r) + ":bench.local";
    json state = json::array();
    json create = {{"room_version", "10"}, {"creator", "@owner:bench.local"}};
    if (is_server) {
      create["type"] = "m.space";
    } else if (r % 5 == 0) {
      create["type"] = "org.zorv.brelk.voice";
    }
    state.push_back(state_event("m.room.create", "", create, counter));
    state.push_back(state_event("m.room.name", "", {{"name", "Room " + std::to_string(r)}}, counter));
    state.push_back(
        state_event("m.room.power_levels", "", {{"users", {{"@owner:bench.local", 100}}}}, counter));
    for (int m = 0; m < 8; ++m) {
      const std::string user = m == 0 ? kOwnUser : "@user" + std::to_string((r + m) % 200) + ":bench.local";
      state.push_back(state_event("m.room.member", user,
                                  {{"membership", "join"}, {"displayname", "User " + user.substr(1, 7)}},
                                  counter));
    }
    if (is_server) {
      for (int c = r; c < channels; c += servers) {
        const std::string child = "!room" + std::to_string(servers + c) + ":bench.local";
        state.push_back(state_event("m.space.child", child,
                                    {{"via", {"bench.local"}}, {"order", std::to_string(c % 7)}}, counter));
      }
      state.push_back(state_event(
          "org.zorv.brelk.categories", "",
          {{"list", {{{"id", "c1"}, {"name", "One"}}, {{"id", "c2"}, {"name", "Two"}}}}}, counter));
    }
    join[room_id] = {{"state", {{"events", state}}}, {"summary", {{"m.joined_member_count", 8}}}};
  }
  return {{"next_batch", "s1"}, {"rooms", {{"join", join}}}};
}

}  // namespace

int main(int argc, char** argv) {
  const int rooms = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int servers = argc > 2 ? std::atoi(argv[2]) : 50;
  const int builds = argc > 3 ? std::atoi(argv[3]) : 10;

  const auto folder =
      std::filesystem::temp_directory_path() / ("brelk-snapshot-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto opened = brelk::matrix::store::AccountStores::open(folder, "bench passphrase");
  if (!opened || !(*opened)->apply_sync(make_sync(rooms, servers))) {
    std::fprintf(stderr, "bench: the stores could not be filled\n");
    return 1;
  }
  std::shared_ptr<brelk::matrix::store::AccountStores> stores(std::move(*opened));
  auto brelk = brelk::state::make_brelk();
  (*brelk->try_lock())->account = std::make_shared<brelk::matrix::store::SnapshotAccount>(
      nullptr, stores, kOwnUser, [] { return "enabled"; });

  // Another user of the state: the longest time it found the lock taken.
  std::atomic<bool> building = true;
  std::chrono::steady_clock::duration longest_hold{};
  std::thread prober([&] {
    std::optional<std::chrono::steady_clock::time_point> taken_since;
    while (building) {
      const auto now = std::chrono::steady_clock::now();
      if (brelk->try_lock()) {
        if (taken_since) {
          longest_hold = std::max(longest_hold, now - *taken_since);
        }
        taken_since.reset();
      } else if (!taken_since) {
        taken_since = now;
      }
      std::this_thread::yield();
    }
  });

  boost::asio::io_context io;
  std::size_t bytes = 0;
  std::size_t server_count = 0;
  bool failed = false;
  const auto start = std::chrono::steady_clock::now();
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        for (int i = 0; i < builds && !failed; ++i) {
          brelk::snapshot::BuildOptions options;
          auto record = co_await brelk::snapshot::build_snapshot(brelk, std::move(options));
          if (!record) {
            failed = true;
            co_return;
          }
          bytes = brelk::records::dump(*record).size();
          server_count = (*record)["servers"].size();
        }
      },
      boost::asio::detached);
  io.run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  building = false;
  prober.join();
  (*brelk->try_lock())->account.reset();
  stores.reset();
  std::filesystem::remove_all(folder);
  if (failed) {
    std::fprintf(stderr, "bench: the build failed\n");
    return 1;
  }
  std::printf(
      "snapshot of %d rooms in %zu servers: %.2f ms per build, %zu bytes emitted, state lock held at most "
      "%.2f ms\n",
      rooms, server_count, seconds * 1000.0 / builds, bytes,
      std::chrono::duration<double, std::milli>(longest_hold).count());
  return 0;
}
