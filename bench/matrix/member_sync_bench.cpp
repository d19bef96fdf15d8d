// Reads and applies one sync answer that brings a room with many members: the answer's text is read as the
// client reads every answer, stored in fresh account stores and handed to the event handlers, once more
// into a room whose members had been listed. Prints, at each size, the time of each step, the floor of
// reading (the JSON library's own parse of the same text, with no bound) and the cost per member event
// beside the smallest size's: 1.00 means linear.
// Usage: brelk_matrix_member_sync_bench [sizes = 1000,10000,100000]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/growth/growth.h"
#include "bench/matrix/fresh_stores.h"
#include "platform/matrix/answer_json.h"
#include "platform/matrix/sync.h"

namespace {

using brelk::matrix::json;
using Clock = std::chrono::steady_clock;

constexpr int kTurns = 3;
constexpr const char* kRoom = "!big:bench.local";

std::string answer_with_members(int members) {
  std::string text =
      R"({"next_batch":"s1","rooms":{"join":{")" + std::string(kRoom) + R"(":{"state":{"events":[)";
  for (int i = 0; i < members; ++i) {
    // In no order of their ids, as on a real server.
    const std::string user = fmt::format("@m{:06}:bench.local", static_cast<long>(i) * 7919 % members);
    text += (i == 0 ? "" : ",");
    text += R"({"type":"m.room.member","state_key":")" + user + R"(","sender":")" + user +
            R"(","event_id":"$m)" + std::to_string(i) + R"(","origin_server_ts":)" +
            std::to_string(1700000000000 + i) + R"(,"content":{"membership":"join","displayname":"Member )" +
            std::to_string(i) + R"("}})";
  }
  return text + R"(]},"timeline":{"events":[],"limited":false},"summary":{"m.joined_member_count":)" +
         std::to_string(members) + "}}}}}";
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Measured {
  double floor = 0;  // the library's parse alone
  double read = 0;
  double apply = 0;
  double apply_listed = 0;  // into a room whose members are listed
  double total() const { return read + apply; }
};

// Stores the answer in fresh account stores and hands it to a handler of member events; `listed`: the
// room's members were listed before, so each one that arrives joins the list kept in memory.
std::optional<double> apply_once(const json& answer, int members, bool listed) {
  brelk::bench::FreshStores stores("member-bench");
  if (!stores) {
    return std::nullopt;
  }
  if (listed && !stores->state().member_counts(kRoom)) {
    std::fprintf(stderr, "bench: the members could not be listed\n");
    return std::nullopt;
  }
  int delivered = 0;
  brelk::matrix::EventHandlers handlers;
  handlers.add(brelk::matrix::EventKind::state, "m.room.member",
               [&delivered](const json&, const brelk::matrix::EventContext&) { ++delivered; });
  const auto start = Clock::now();
  auto applied = stores->apply_sync(answer);
  handlers.dispatch(answer);
  const double seconds = seconds_since(start);
  if (!applied || delivered != members) {
    std::fprintf(stderr, "bench: the answer was not applied\n");
    return std::nullopt;
  }
  return seconds;
}

std::optional<Measured> measure(int members) {
  const std::string text = answer_with_members(members);
  Measured measured;

  // The best of a few turns of each, taken in turn, so neither pays alone for the memory the first
  // tree of this size takes from the system.
  const json plain = json::parse(text);
  std::optional<brelk::Result<json>> answer;
  measured.floor = measured.read = 1e9;
  for (int turn = 0; turn < kTurns; ++turn) {
    auto start = Clock::now();
    {
      const json floor = json::parse(text);
      measured.floor = std::min(measured.floor, seconds_since(start));
    }
    start = Clock::now();
    answer = brelk::matrix::parse_answer(text);
    measured.read = std::min(measured.read, seconds_since(start));
    if (!*answer || **answer != plain) {
      std::fprintf(stderr, "bench: the answer was not read as it is\n");
      return std::nullopt;
    }
  }

  const auto applied = apply_once(**answer, members, false);
  const auto listed = apply_once(**answer, members, true);
  if (!applied || !listed) {
    return std::nullopt;
  }
  measured.apply = *applied;
  measured.apply_listed = *listed;
  return measured;
}

}  // namespace

int main(int argc, char** argv) {
  const auto sizes = brelk::bench::parse_sizes(argc > 1 ? argv[1] : "1000,10000,100000");
  if (sizes.empty()) {
    std::fprintf(stderr, "usage: brelk_matrix_member_sync_bench [sizes]\n");
    return 2;
  }
  std::optional<Measured> base;
  for (const int members : sizes) {
    const auto measured = measure(members);
    if (!measured) {
      return 1;
    }
    if (!base) {
      base = measured;
    }
    using brelk::bench::per_room_ratio;
    std::printf(
        "%6d member events: read %8.1f ms (floor %8.1f ms), apply %8.1f ms (to a listed room %8.1f ms), "
        "read and applied %8.1f ms; cost per event %.2fx the %d-event one (read %.2fx, floor %.2fx, apply "
        "to a listed room %.2fx)\n",
        members, measured->read * 1e3, measured->floor * 1e3, measured->apply * 1e3,
        measured->apply_listed * 1e3, measured->total() * 1e3,
        per_room_ratio(measured->total(), members, base->total(), sizes.front()), sizes.front(),
        per_room_ratio(measured->read, members, base->read, sizes.front()),
        per_room_ratio(measured->floor, members, base->floor, sizes.front()),
        per_room_ratio(measured->apply_listed, members, base->apply_listed, sizes.front()));
  }
  return 0;
}
