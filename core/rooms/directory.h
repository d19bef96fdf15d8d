#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/records/community.h"

// The public room directory as the community search shows it.
namespace brelk::rooms {

// One entry per room of a directory page (`chunk` of the homeserver's answer), in its order; `joined`
// tells whether the signed-in user has joined a room (a room the store does not know: no).
std::vector<records::DirectoryEntry> public_room_list(const nlohmann::json& page,
                                                      const std::function<bool(const std::string&)>& joined);

}  // namespace brelk::rooms
