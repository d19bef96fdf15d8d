// Builds the UI snapshot of an account with 1,000 joined rooms in 50 servers (with their community keys,
// voice channels with people in their calls), 200 direct chats and 1,000 users with presence, read from
// real account stores, as the publisher builds it: after a sync that changed one room, keeping what the
// builds before read, made and wrote of the others, and writing the text the page is pushed: the whole record
// first, then what changed. Prints the time per build (and of the first build, which reads everything), the
// bytes of the whole record and of a push after a sync, and the longest stretch for which the builds kept
// the state lock from other users (seen by a thread that keeps trying it). With "growth" it builds accounts
// of several sizes (a server per 20 rooms, a direct chat per 5) and prints the cost per room of each
// figure beside the smallest size's.
// Usage: brelk_snapshot_build_bench [rooms] [servers] [builds] [direct chats]
//        brelk_snapshot_build_bench growth [sizes = 100,1000,10000] [builds]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/growth/growth.h"
#include "core/snapshot/build.h"
#include "core/snapshot/fake_account.h"
#include "core/snapshot/store_account.h"
#include "core/snapshot/unchanged_records.h"
#include "platform/matrix/store/account_stores.h"

namespace {

using brelk::matrix::json;
// Both accounts are opened as this user, and make_sync joins it to every room, so the id has to be
// the same in all three places.
constexpr const char* kOwnUser = "@me:bench.local";

// Takes the next number from the shared counter for each event. The braces evaluate from left to
// right, so the time already sees the raised counter: with counter 0 the event gets id "$s1" and
// time 1700000000001. Ids stay unique as long as one counter runs through a whole sync.
json state_event(const char* type, std::string key, json content, int& counter) {
  return {{"type", type},
          {"state_key", std::move(key)},
          {"sender", "@owner:bench.local"},
          {"event_id", "$s" + std::to_string(++counter)},
          {"origin_server_ts", 1700000000000 + counter},
          {"content", std::move(content)}};
}

// Does not grow with the number of rooms: larger accounts share the same people among more rooms.
// measure gives presence to exactly these users, so no one named by bench_user lacks it.
constexpr int kUsers = 1000;

// Wraps around at kUsers, so callers may pass any number from 0 up: 7000 gives
// "@user0:bench.local" again.
std::string bench_user(int n) {
  return "@user" + std::to_string(n % kUsers) + ":bench.local";
}

// A server's community state: levels, roles, assets and time-outs.
void add_community_state(json& state, int& counter) {
  json roles = json::array();
  json stickers = json::array();
  json emoji = json::array();
  for (int i = 0; i < 10; ++i) {
    roles.push_back(
        {{"id", "r" + std::to_string(i)}, {"name", "Role " + std::to_string(i)}, {"level", 10 + i}});
    stickers.push_back(
        {{"name", "s" + std::to_string(i)}, {"mxc", "mxc://bench.local/s" + std::to_string(i)}});
    emoji.push_back({{"name", "e" + std::to_string(i)}, {"mxc", "mxc://bench.local/e" + std::to_string(i)}});
  }
  state.push_back(state_event("org.zorv.brelk.roles", "", {{"list", roles}}, counter));
  state.push_back(state_event("org.zorv.brelk.stickers", "", {{"list", stickers}}, counter));
  state.push_back(state_event("org.zorv.brelk.emoji", "", {{"list", emoji}}, counter));
  state.push_back(state_event("m.room.join_rules", "", {{"join_rule", "invite"}}, counter));
  state.push_back(state_event("m.room.topic", "", {{"topic", "A bench server"}}, counter));
  for (int i = 0; i < 5; ++i) {
    // The state key holds the user, so the five time-outs (users 0, 7, 14, 21 and 28) stand side
    // by side instead of replacing each other. Their end, 4e12, lies far beyond the 1.7e12 of the
    // event times.
    state.push_back(state_event("org.zorv.brelk.timeout", "u:" + bench_user(i * 7),
                                {{"until", 4'000'000'000'000LL}, {"reason", "bench"}}, counter));
  }
}

// Three members in the call of a voice channel, one of them muted and one on camera.
void add_call_members(json& state, int r, int& counter) {
  // In room 55 these are user56 (muted), user57 (on camera) and user58 (neither).
  for (int m = 1; m <= 3; ++m) {
    const std::string user = bench_user(r + m);
    // Made with empty content and the owner as sender, both of which are replaced below: a call
    // membership is sent by the member itself.
    json event = state_event("org.matrix.msc3401.call.member", "_" + user + "_DEV", {}, counter);
    event["sender"] = user;
    event["content"] = {{"application", "m.call"},
                        {"device_id", "DEV"},
                        {"created_ts", 4'000'000'000'000LL},
                        {"org.zorv.brelk", {{"muted", m == 1}, {"camera", m == 2}, {"live", false}}}};
    state.push_back(std::move(event));
  }
}

// Makes one first sync for the whole account. `rooms` counts servers and channels together, while
// direct chats come on top: 1,000 rooms with 50 servers and 200 chats are 950 channels and 1,200
// joined rooms.
json make_sync(int rooms, int servers, int direct_chats) {
  json join = json::object();
  int counter = 0;
  const int channels = rooms - servers;
  for (int d = 0; d < direct_chats; ++d) {
    json state = json::array();
    state.push_back(
        state_event("m.room.create", "", {{"room_version", "10"}, {"org.zorv.brelk.dm", "friend"}}, counter));
    // Chat d is with user d * 5, so 200 chats have 200 different partners (0 to 995); from chat
    // 200 on the partners repeat.
    for (const std::string& user : {std::string(kOwnUser), bench_user(d * 5)}) {
      state.push_back(state_event("m.room.member", user,
                                  {{"membership", "join"}, {"displayname", "DM " + user.substr(1, 7)}},
                                  counter));
    }
    join["!dm" + std::to_string(d) + ":bench.local"] = {{"state", {{"events", state}}},
                                                        {"summary", {{"m.joined_member_count", 2}}}};
  }
  // The first `servers` numbers are the servers, the rest are channels. A channel whose number
  // divides by 5 is a voice channel: of rooms 50 to 999 that makes 190.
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
    // The own user and seven others with consecutive numbers (room 0 has users 1 to 7, room 1 has
    // 8 to 14), so the eight are always distinct and agree with the member count in the summary
    // below.
    for (int m = 0; m < 8; ++m) {
      const std::string user = m == 0 ? kOwnUser : bench_user(r * 7 + m);
      state.push_back(state_event("m.room.member", user,
                                  {{"membership", "join"}, {"displayname", "User " + user.substr(1, 7)}},
                                  counter));
    }
    if (is_server) {
      // Deals the channels out in turn, so each belongs to exactly one server. With 1,000 rooms
      // and 50 servers, server 3 takes c = 3, 53, ... 903, which are the 19 rooms 53, 103, ...
      // 953.
      for (int c = r; c < channels; c += servers) {
        const std::string child = "!room" + std::to_string(servers + c) + ":bench.local";
        state.push_back(state_event("m.space.child", child,
                                    {{"via", {"bench.local"}}, {"order", std::to_string(c % 7)}}, counter));
      }
      state.push_back(state_event(
          "org.zorv.brelk.categories", "",
          {{"list", {{{"id", "c1"}, {"name", "One"}}, {{"id", "c2"}, {"name", "Two"}}}}}, counter));
      add_community_state(state, counter);
    } else if (r % 5 == 0) {
      add_call_members(state, r, counter);
    }
    join[room_id] = {{"state", {{"events", state}}}, {"summary", {{"m.joined_member_count", 8}}}};
  }
  return {{"next_batch", "s1"}, {"rooms", {{"join", join}}}};
}

// What one run of measure found. With a single build, ms_per_build and pushed_bytes stay 0, as
// only later builds set them.
struct Measure {
  double first_build_ms = 0;
  double ms_per_build = 0;       // the median of the builds after the first
  std::size_t bytes = 0;         // of the whole record, pushed first
  std::size_t pushed_bytes = 0;  // of the last push after a sync
  std::size_t servers = 0;
  // From the prober thread's view, so holds that begin and end between two of its tries are
  // missed.
  double longest_hold_ms = 0;
  bool failed = false;
};

// Builds `builds` times on one thread while another keeps trying the state lock; before every build but
// the first, `change_one_room` stands for a sync (not timed).
Measure measure(const brelk::state::Brelk& brelk, int builds,
                const std::function<void(int)>& change_one_room) {
  Measure result;
  std::atomic<bool> building = true;
  // Written by the prober alone and read only after it is joined, so it needs no lock or atomic.
  std::chrono::steady_clock::duration longest_hold{};
  std::thread prober([&] {
    // Set at the first failed try of a stretch and empty while the lock is free.
    std::optional<std::chrono::steady_clock::time_point> taken_since;
    while (building) {
      // Read before the try, so a stretch runs from just before its first failed try to just
      // before the next successful one: failures at 1.0 and 1.4 ms and a success at 1.8 ms count
      // as 0.8 ms.
      const auto now = std::chrono::steady_clock::now();
      // The result is a temporary that ends with the condition, so the prober does not keep the
      // lock while it does its sums and hardly delays the builds it watches.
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
  brelk::snapshot::PeopleFacts people;
  people.state.presence_known = true;
  brelk::people::PresenceMap presence;
  // Every third user is online, 334 of the 1,000, and the others are unavailable.
  for (int u = 0; u < kUsers; ++u) {
    presence[bench_user(u)] = {u % 3 == 0 ? "online" : "unavailable", std::nullopt, 1'700'000'000'000ULL + u,
                               false};
  }
  // Shared, as the presence table shares its copy until it changes.
  people.presence = brelk::people::PresenceCopy(std::make_shared<const brelk::people::PresenceMap>(presence));
  boost::asio::io_context io;
  std::vector<double> later_builds_ms;
  // Kept across the builds, as the publisher keeps them.
  const auto reads = std::make_shared<brelk::snapshot::KeptReads>();
  const auto messages = std::make_shared<brelk::snapshot::KeptMessages>();
  const auto servers = std::make_shared<brelk::snapshot::KeptServers>();
  const auto texts = std::make_shared<brelk::snapshot::KeptRecordTexts>();
  const auto calls = std::make_shared<brelk::snapshot::KeptCalls>();
  const auto users = std::make_shared<brelk::snapshot::KeptUsers>();
  const auto dms = std::make_shared<brelk::snapshot::KeptDms>();
  // One object for all builds, because the text for a record depends on the records given before;
  // a new one each time would push the whole record again.
  brelk::snapshot::UnchangedRecords pushes;
  // Only queues the coroutine; it runs on this thread inside io.run() below. What it captures by
  // reference lives in this function, which does not go on until the coroutine has ended.
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        for (int i = 0; i < builds && !result.failed; ++i) {
          if (i > 0) {
            change_one_room(i);
          }
          const auto start = std::chrono::steady_clock::now();
          // Filled anew for each build because build_snapshot takes it by move. Only the kept
          // objects behind the shared pointers carry over.
          brelk::snapshot::BuildOptions options;
          options.reads = reads;
          options.messages = messages;
          options.servers = servers;
          options.texts = texts;
          options.calls = calls;
          options.users = users;
          options.dms = dms;
          options.people = [&people] { return people; };  // copied, as the people module's is
          auto record = co_await brelk::snapshot::build_snapshot(brelk, std::move(options));
          // Leaves the loop at once; measure_account sees the flag and drops the figures of both
          // runs.
          if (!record) {
            result.failed = true;
            co_return;
          }
          // Inside the timed part, so the time covers making the text as well as the record. When
          // there is nothing to push the size is 0, and each later build overwrites pushed_bytes,
          // which leaves the last one's.
          const auto pushed = pushes.text_to_push(*record);
          (i == 0 ? result.bytes : result.pushed_bytes) = pushed ? pushed->size() : 0;
          result.servers = record->servers.size();
          const double took =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          if (i == 0) {
            result.first_build_ms = took;
          } else {
            later_builds_ms.push_back(took);
          }
        }
      },
      boost::asio::detached);
  io.run();
  // Has to come before the join, as the prober loops until it sees this; the join in turn has to
  // come before longest_hold is read.
  building = false;
  prober.join();
  if (!later_builds_ms.empty()) {
    // With 10 builds there are 9 later ones and this is the fifth smallest. For an even number it
    // is the upper of the two middle ones, not their mean.
    const auto middle = later_builds_ms.begin() + static_cast<std::ptrdiff_t>(later_builds_ms.size() / 2);
    std::nth_element(later_builds_ms.begin(), middle, later_builds_ms.end());
    result.ms_per_build = *middle;
  }
  result.longest_hold_ms = std::chrono::duration<double, std::milli>(longest_hold).count();
  return result;
}

// The same rooms held in memory: what the build costs without the store.
std::shared_ptr<brelk::snapshot::testing::FakeAccount> memory_account(const json& sync) {
  auto account = std::make_shared<brelk::snapshot::testing::FakeAccount>(kOwnUser);
  // The lookups here are on const json, which does not add missing keys, so the sync must have the
  // shape make_sync gives it, with a display name in every member event.
  const json& join = sync["rooms"]["join"];
  for (const auto& [room_id, room] : join.items()) {
    const json& events = room["state"]["events"];
    std::optional<std::string> type;
    std::optional<std::string> name;
    // A first pass over the events, because add_room wants the type and name before any event can
    // be put in. Text channels and direct chats keep an empty type, and direct chats an empty name
    // too.
    for (const json& event : events) {
      if (event["type"] == "m.room.create" && event["content"].contains("type")) {
        type = event["content"]["type"];
      }
      if (event["type"] == "m.room.name") {
        name = event["content"]["name"];
      }
    }
    auto& fake = account->add_room(room_id, type, name);
    fake.facts.joined_members = 8;
    for (const json& event : events) {
      account->put_event(room_id, event["type"], event["state_key"], event);
      if (event["type"] == "m.room.member") {
        fake.members.push_back({event["state_key"], event["content"]["displayname"].get<std::string>()});
      }
    }
  }
  return account;
}

// The builds from the stores and from memory of one account.
struct Figures {
  Measure stored;
  Measure in_memory;
};

// Measures one account twice from the same sync, first from stores on disk and then from memory,
// so the difference between the two is what the stores cost. Gives nothing if the stores cannot be
// filled or a build fails.
std::optional<Figures> measure_account(int rooms, int servers, int builds, int direct_chats) {
  const json sync = make_sync(rooms, servers, direct_chats);
  // The process id keeps benches that run at the same time apart; what an earlier process with the
  // same id left is removed first, so the stores start empty.
  const auto folder =
      std::filesystem::temp_directory_path() / ("brelk-snapshot-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto opened = brelk::matrix::store::AccountStores::open(folder, "bench passphrase");
  if (!opened || !(*opened)->apply_sync(sync)) {
    std::fprintf(stderr, "bench: the stores could not be filled\n");
    return std::nullopt;
  }
  // Shared, because the account reads from the stores while the callback below applies syncs to
  // them.
  std::shared_ptr<brelk::matrix::store::AccountStores> stores(std::move(*opened));
  // The prober runs only inside measure, so no one competes for the state lock here or between the
  // two runs, and the result of try_lock is used unchecked.
  auto brelk = brelk::state::make_brelk();
  (*brelk->try_lock())->account =
      std::make_shared<brelk::snapshot::SnapshotAccount>(nullptr, stores, kOwnUser, [] { return "enabled"; });
  // Starts well above the numbers make_sync used (13,670 for the default account), so the new
  // topics get fresh ids and later times.
  int counter = 1'000'000;
  Figures figures;
  figures.stored = measure(brelk, builds, [&](int i) {
    // Build i changes room i, and servers have the lowest numbers: with the default 10 builds only
    // servers 1 to 9 change, and channels would follow from build 50 on.
    const std::string room_id = "!room" + std::to_string(i % rooms) + ":bench.local";
    json topic = state_event("m.room.topic", "", {{"topic", "Topic " + std::to_string(i)}}, counter);
    // Carries only the changed event. The token goes on from make_sync's "s1": the first change
    // gives "s2".
    const json change = {{"next_batch", "s" + std::to_string(i + 1)},
                         {"rooms", {{"join", {{room_id, {{"state", {{"events", {topic}}}}}}}}}}};
    // The callback cannot report failure to measure, so the program ends here instead of timing a
    // build without a change.
    if (!stores->apply_sync(change)) {
      std::fprintf(stderr, "bench: a sync could not be applied\n");
      std::exit(1);
    }
  });
  // Made from the first sync, without the topics of the stored run. measure makes its kept objects
  // anew, so the first build from memory reads everything too.
  const auto account = memory_account(sync);
  (*brelk->try_lock())->account = account;
  figures.in_memory = measure(brelk, builds, [&](int i) {
    const std::string room_id = "!room" + std::to_string(i % rooms) + ":bench.local";
    account->put_state(room_id, "m.room.topic", "", {{"topic", "Topic " + std::to_string(i)}});
  });
  (*brelk->try_lock())->account.reset();
  // The account that read from the stores has already been replaced, so this lets them go before
  // their folder is deleted. The failure check comes after, so a failed build leaves no folder
  // behind.
  stores.reset();
  std::filesystem::remove_all(folder);
  if (figures.stored.failed || figures.in_memory.failed) {
    std::fprintf(stderr, "bench: the build failed\n");
    return std::nullopt;
  }
  return figures;
}

int growth(const std::vector<int>& sizes, int builds) {
  std::optional<Figures> base;
  const int base_rooms = sizes.front();
  for (const int rooms : sizes) {
    // At 100 rooms this is 5 servers and 20 direct chats; below 20 rooms the minimum of one server
    // applies.
    const auto figures = measure_account(rooms, std::max(1, rooms / 20), builds, rooms / 5);
    if (!figures) {
      return 1;
    }
    // Set before printing, so the first size is compared with itself and the later ones with it.
    if (!base) {
      base = figures;
    }
    using brelk::bench::per_room_ratio;
    std::printf(
        "snapshot at %6d rooms: after a sync %8.2f ms (cost per room %.2fx the %d-room one; from memory "
        "%.2f ms, %.2fx), first build %8.2f ms (%.2fx; from memory %.2f ms, %.2fx), %zu bytes (%.2fx), %zu "
        "bytes "
        "pushed after a sync\n",
        rooms, figures->stored.ms_per_build,
        per_room_ratio(figures->stored.ms_per_build, rooms, base->stored.ms_per_build, base_rooms),
        base_rooms, figures->in_memory.ms_per_build,
        per_room_ratio(figures->in_memory.ms_per_build, rooms, base->in_memory.ms_per_build, base_rooms),
        figures->stored.first_build_ms,
        per_room_ratio(figures->stored.first_build_ms, rooms, base->stored.first_build_ms, base_rooms),
        figures->in_memory.first_build_ms,
        per_room_ratio(figures->in_memory.first_build_ms, rooms, base->in_memory.first_build_ms, base_rooms),
        figures->stored.bytes,
        per_room_ratio(static_cast<double>(figures->stored.bytes), rooms,
                       static_cast<double>(base->stored.bytes), base_rooms),
        figures->stored.pushed_bytes);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "growth") {
    const auto sizes = brelk::bench::parse_sizes(argc > 2 ? argv[2] : "100,1000,10000");
    // growth takes the first size as its base, so an empty list has to stop here.
    if (sizes.empty()) {
      std::fprintf(stderr, "usage: brelk_snapshot_build_bench growth [sizes] [builds]\n");
      return 2;
    }
    return growth(sizes, argc > 3 ? std::atoi(argv[3]) : 10);
  }
  const int rooms = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int servers = argc > 2 ? std::atoi(argv[2]) : 50;
  const int builds = argc > 3 ? std::atoi(argv[3]) : 10;
  const int direct_chats = argc > 4 ? std::atoi(argv[4]) : 200;
  const auto figures = measure_account(rooms, servers, builds, direct_chats);
  if (!figures) {
    return 1;
  }
  const Measure& stored = figures->stored;
  const Measure& in_memory = figures->in_memory;
  // The lock time is the longer of the two runs', stored and from memory; the growth mode does not
  // print it.
  std::printf(
      "snapshot of %d rooms in %zu servers, %d direct chats, %d users: %.2f ms per build (median) after a "
      "sync that changed one room (%.2f ms from memory), the first build %.2f ms (%.2f ms from memory), "
      "%zu bytes pushed first and %zu after a sync, state lock held at most %.2f ms\n",
      rooms, stored.servers, direct_chats, kUsers, stored.ms_per_build, in_memory.ms_per_build,
      stored.first_build_ms, in_memory.first_build_ms, stored.bytes, stored.pushed_bytes,
      std::max(stored.longest_hold_ms, in_memory.longest_hold_ms));
  return 0;
}
