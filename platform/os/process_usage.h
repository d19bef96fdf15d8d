#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace brelk::os {

// What this process and the processes it started (the web view's) use now. A value the system does not
// report counts as 0.
struct ResourceUsage {
  std::uint64_t rss_kib = 0;  // resident memory
  std::uint64_t pss_kib = 0;  // proportional share of the memory it maps
  std::uint64_t cpu_ms = 0;   // user plus system time since it started
  std::uint64_t threads = 0;
  std::uint64_t ui_rss_kib = 0;    // the descendants' proportional memory, summed
  std::uint64_t ui_cpu_ms = 0;     // the descendants' processor time, summed
  std::uint64_t ui_processes = 0;  // descendants that could be measured
  std::uint64_t cpus = 1;          // logical processors, at least 1
};
nlohmann::ordered_json to_json(const ResourceUsage& usage);

// Reads /proc: the process's own figures, then its descendants found breadth first through the parent
// links of one listing of the process table, at most 64 processes in all. Blocks; run it off the runtime.
ResourceUsage sample_process_usage(const std::filesystem::path& proc = "/proc");

}  // namespace brelk::os
