#pragma once

#include <cstdint>
#include <unordered_map>

namespace brelk::audio {

using ParentMap = std::unordered_map<std::uint32_t, std::uint32_t>;  // process id -> parent id

// Every process the system shows now (from /proc); processes that end while it is read are left out.
ParentMap read_parent_map();

// True when `wanted` is `start` or one of its ancestors. Ids are reused, so a loop in the map ends the
// walk with false.
bool in_parent_chain(std::uint32_t start, std::uint32_t wanted, const ParentMap& parents);

}  // namespace brelk::audio
