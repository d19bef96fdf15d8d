// How long a test waits for something the work brings about before it gives up.
#pragma once

#include <chrono>

namespace brelk::mediaserver {

// Only a broken run ever reaches it; a machine busy with other tests stretches every step of a call
// (connecting, keys, the first sound), so it is generous.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

}  // namespace brelk::mediaserver
