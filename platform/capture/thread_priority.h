#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::capture {

// A thread of this process with the name the kernel keeps for it (at most 15 bytes).
struct ThreadRecord {
  std::uint32_t id = 0;
  std::string name;
};

// The threads of this process now; threads that end while they are read are left out.
std::vector<ThreadRecord> list_thread_descriptions();

// Lowers every thread whose name holds one of the fragments (ASCII case ignored) below normal priority;
// gives the names, as read, of the threads it changed.
std::vector<std::string> lower_named_threads(const std::vector<std::string_view>& fragments);

// Lowers the calling thread below normal priority; failures are ignored.
void lower_current_thread();

}  // namespace brelk::capture
