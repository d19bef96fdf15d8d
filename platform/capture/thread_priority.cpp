/*
 * Lists the threads of this process from /proc and makes chosen ones nicer, by name or the calling
 * one. Both ways end in lower_thread(), which works on a kernel thread id and starts from the
 * thread's present niceness, so repeated calls add up.
 */
#include "platform/capture/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "platform/capture/ascii.h"

namespace brelk::capture {

namespace {

// How much nicer than its current value a lowered thread becomes.
constexpr int kBelowNormal = 5;

bool lower_thread(std::uint32_t id) {
  // -1 is also a valid niceness, so only errno, cleared beforehand, tells a failure from it.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, id);
  if (current == -1 && errno != 0) {
    return false;
  }
  // 19 is the nicest value there is: 0 becomes 5, and 17 becomes 19.
  return setpriority(PRIO_PROCESS, id, std::min(current + kBelowNormal, 19)) == 0;
}

}  // namespace

std::vector<ThreadRecord> list_thread_descriptions() {
  std::vector<ThreadRecord> threads;
  std::error_code error;
  // With the error code given, a directory that cannot be opened yields an empty list instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const std::string id_text = entry.path().filename().string();
    ThreadRecord record;
    if (std::from_chars(id_text.data(), id_text.data() + id_text.size(), record.id).ec != std::errc{}) {
      continue;
    }
    std::ifstream comm(entry.path() / "comm");
    if (!comm || !std::getline(comm, record.name)) {
      continue;  // ended meanwhile
    }
    threads.push_back(std::move(record));
  }
  // Directory order is not fixed; sorting by id makes the result repeatable.
  std::ranges::sort(threads, {}, &ThreadRecord::id);
  return threads;
}

std::vector<std::string> lower_named_threads(const std::vector<std::string_view>& fragments) {
  std::vector<std::string> wanted;
  for (std::string_view fragment : fragments) {
    wanted.push_back(ascii_lower(fragment));
  }
  std::vector<std::string> changed;
  for (const ThreadRecord& thread : list_thread_descriptions()) {
    // An empty fragment is found in every name, and this keeps it from matching nameless threads.
    if (thread.name.empty()) {
      continue;
    }
    const std::string name = ascii_lower(thread.name);
    const bool matches =
        std::ranges::any_of(wanted, [&](const std::string& fragment) { return name.contains(fragment); });
    if (matches && lower_thread(thread.id)) {
      changed.push_back(thread.name);
    }
  }
  return changed;
}

void lower_current_thread() {
  lower_thread(static_cast<std::uint32_t>(gettid()));
}

}  // namespace brelk::capture
