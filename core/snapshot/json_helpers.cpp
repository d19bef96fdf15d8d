/*
 * Parses event texts one by one with exceptions turned off, so a broken text loses only its own
 * entry.
 */
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {

std::vector<nlohmann::json> collect_state_events(std::vector<std::string> raw_events) {
  std::vector<nlohmann::json> out;
  for (const auto& raw : raw_events) {
    auto parsed = nlohmann::json::parse(raw, nullptr, false);
    if (!parsed.is_discarded()) {
      out.push_back(std::move(parsed));
    }
  }
  return out;
}

}  // namespace brelk::snapshot
