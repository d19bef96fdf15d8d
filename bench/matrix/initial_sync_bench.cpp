// Applies a generated initial sync (1,000 rooms x 50 events) to fresh account stores and prints the
// events applied per second, the size of the answer as JSON text and the memory the apply adds on top of
// its input (the rise of the peak resident size from the start of the apply). With "growth" it does so at
// each of several account sizes and prints the cost per room of each beside the smallest size's.
// Usage: brelk_matrix_initial_sync_bench [rooms] [events per room]
//        brelk_matrix_initial_sync_bench growth [sizes = 100,1000,10000] [events per room]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap/heap.h"
#include "bench/growth/growth.h"
#include "bench/matrix/fresh_stores.h"
#include "bench/matrix/generated_sync.h"

namespace {

using brelk::matrix::json;

// A line of /proc/self/status such as "VmHWM:" in KiB; 0 where the kernel does not say.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field))
      return std::atol(line.c_str() + field.size());
  }
  return 0;
}

// Lets VmHWM measure from now on, so the input's own building is not counted; memory freed while building
// it goes back first, so what the apply takes again is counted too.
void reset_peak_memory() {
  brelk::heap::give_back_free_memory();
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Applied {
  double seconds = 0;
  double events_per_second = 0;
  double payload_mib = 0;
  double added_mib = 0;
  double resident_before_mib = 0;
};

std::optional<Applied> apply_once(int rooms, int events_per_room) {
  const json response = brelk::bench::generated_sync(rooms, events_per_room);
  Applied result;
  result.payload_mib = static_cast<double>(response.dump().size()) / (1024.0 * 1024.0);

  brelk::bench::FreshStores stores("sync-bench");
  if (!stores) {
    return std::nullopt;
  }
  reset_peak_memory();
  const long resident_before = status_kib("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  auto applied = stores->apply_sync(response);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long apply_peak = status_kib("VmHWM:");
  if (!applied) {
    std::fprintf(stderr, "bench: %s\n", applied.error().chain_text().c_str());
    return std::nullopt;
  }
  result.events_per_second = static_cast<double>(rooms) * events_per_room / result.seconds;
  result.added_mib = static_cast<double>(apply_peak - resident_before) / 1024.0;
  result.resident_before_mib = static_cast<double>(resident_before) / 1024.0;
  return result;
}

int growth(const std::vector<int>& sizes, int events_per_room) {
  std::optional<Applied> base;
  for (const int rooms : sizes) {
    const auto applied = apply_once(rooms, events_per_room);
    if (!applied) {
      return 1;
    }
    if (!base) {
      base = applied;
    }
    std::printf("sync apply at %6d rooms x %d events: %9.0f events/s (cost per room %.2fx the %d-room one)\n",
                rooms, events_per_room, applied->events_per_second,
                brelk::bench::per_room_rate_ratio(applied->events_per_second, base->events_per_second),
                sizes.front());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "growth") {
    const auto sizes = brelk::bench::parse_sizes(argc > 2 ? argv[2] : "100,1000,10000");
    if (sizes.empty()) {
      std::fprintf(stderr, "usage: brelk_matrix_initial_sync_bench growth [sizes] [events per room]\n");
      return 2;
    }
    return growth(sizes, argc > 3 ? std::atoi(argv[3]) : 50);
  }
  const int rooms = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int events_per_room = argc > 2 ? std::atoi(argv[2]) : 50;
  const auto applied = apply_once(rooms, events_per_room);
  if (!applied) {
    return 1;
  }
  std::printf(
      "initial sync apply: %d rooms x %d events in %.3f s: %.0f events/s, payload %.1f MiB, apply adds "
      "%.1f MiB (%.2fx payload), resident before %.1f MiB\n",
      rooms, events_per_room, applied->seconds, applied->events_per_second, applied->payload_mib,
      applied->added_mib, applied->added_mib / applied->payload_mib, applied->resident_before_mib);
  return 0;
}
