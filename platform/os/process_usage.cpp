/*
 * Measures this process from a directory laid out like /proc, then adds up memory and processor
 * time of its descendants. One pass over the directory builds a map from parent to children, and a
 * walk from this process follows it, reading each descendant's files again for the figures. A file
 * that cannot be read gives empty text, which the parsers turn into zero or no fields, so a
 * process that ends meanwhile lowers the sums and does not fail the call.
 */
#include "platform/os/process_usage.h"

#include <unistd.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brelk::os {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxProcesses = 64;

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fields of /proc/<pid>/stat after the command name, which may hold blanks and parentheses.
std::vector<std::string> stat_fields(const fs::path& process) {
  std::string stat = read_all(process / "stat");
  // Searching from the right finds the end of the name even in "7 (a) b) S 1", which leaves "S 1":
  // field 0 is the state and field 1 the parent.
  auto close = stat.rfind(')');
  if (close == std::string::npos) {
    return {};
  }
  std::istringstream rest(stat.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) {
    fields.push_back(field);
  }
  return fields;
}

// Stops at the first character that is not a digit, so "1234 kB" gives 1234. Text with no number,
// or one too large, gives 0.
std::uint64_t number(const std::string& text) {
  try {
    return std::stoull(text);
  } catch (const std::exception&) {
    return 0;
  }
}

// "Name:   1234 kB" lines of status and smaps_rollup.
std::uint64_t kib_line(const std::string& text, std::string_view name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The colon must follow the name directly, so "Pss" does not match a "Pss_Anon:" line.
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      return number(line.substr(line.find_first_not_of(" \t", name.size() + 1)));
    }
  }
  return 0;
}

// Fields 14 and 15 of stat (utime, stime) are the 12th and 13th after the name.
std::uint64_t cpu_ms_of(const std::vector<std::string>& fields) {
  if (fields.size() < 13) {
    return 0;
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  const std::uint64_t per_second = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
  // Multiplying first keeps fractions of a second: 150 + 50 ticks at 100 a second give 200 * 1000
  // / 100 = 2000 ms.
  return (number(fields[11]) + number(fields[12])) * 1000 / per_second;
}

std::uint64_t pss_kib_of(const fs::path& process) {
  return kib_line(read_all(process / "smaps_rollup"), "Pss");
}

}  // namespace

ResourceUsage sample_process_usage(const fs::path& proc) {
  ResourceUsage usage;
  // hardware_concurrency may return 0 when the count is unknown; the result is at least 1.
  usage.cpus = std::max(1u, std::thread::hardware_concurrency());
  const fs::path self = proc / std::to_string(::getpid());
  const std::string status = read_all(self / "status");
  usage.rss_kib = kib_line(status, "VmRSS");
  usage.pss_kib = pss_kib_of(self);
  usage.cpu_ms = cpu_ms_of(stat_fields(self));

  // One listing of the process table: parent -> children.
  std::map<std::uint64_t, std::vector<std::uint64_t>> children;
  std::error_code error;
  for (fs::directory_iterator it(proc, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Entries such as "self" or "meminfo" are not processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    auto fields = stat_fields(it->path());
    if (fields.size() > 1) {
      children[number(fields[1])].push_back(number(name));
    }
  }
  if (error || children.empty()) {
    return usage;
  }
  // The thread count has no unit, but its line has the same form, so the same parser reads it.
  usage.threads = kib_line(status, "Threads");

  std::set<std::uint64_t> seen = {static_cast<std::uint64_t>(::getpid())};
  std::deque<std::uint64_t> queue = {static_cast<std::uint64_t>(::getpid())};
  while (!queue.empty() && seen.size() < kMaxProcesses) {
    auto parent = queue.front();
    queue.pop_front();
    for (auto child : children[parent]) {
      // Skipping known ids keeps a process from being counted twice and ends the walk even if the
      // links form a loop. The set starts with this process, so at most 63 descendants enter it,
      // including those found to be gone.
      if (seen.size() >= kMaxProcesses || !seen.insert(child).second) {
        continue;
      }
      queue.push_back(child);
      const fs::path process = proc / std::to_string(child);
      auto fields = stat_fields(process);
      if (fields.empty()) {
        continue;  // gone, or not ours to read
      }
      // This adds Pss, which divides shared pages among the processes that map them; a sum of
      // resident sizes would count those pages several times.
      usage.ui_rss_kib += pss_kib_of(process);
      usage.ui_cpu_ms += cpu_ms_of(fields);
      ++usage.ui_processes;
    }
  }
  return usage;
}

}  // namespace brelk::os
