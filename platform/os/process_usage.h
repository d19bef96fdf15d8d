#pragma once

#include <cstdint>
#include <filesystem>

#include "base/records/audio_call.h"

namespace brelk::os {

// What this process and the processes it started (the web view's) use now.
using ResourceUsage = records::ResourceUsage;

// Reads /proc: the process's own figures, then its descendants found breadth first through the parent
// links of one listing of the process table, at most 64 processes in all. Blocks; run it off the runtime.
ResourceUsage sample_process_usage(const std::filesystem::path& proc = "/proc");

}  // namespace brelk::os
