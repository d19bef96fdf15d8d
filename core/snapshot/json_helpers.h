#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Turns stored event texts into JSON values; a text that does not parse is skipped.
namespace brelk::snapshot {

// Each raw event text that parses, in order.
std::vector<nlohmann::json> collect_state_events(std::vector<std::string> raw_events);

}  // namespace brelk::snapshot
