#pragma once

// What the message commands answer beyond plain values and the records of base/records.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/records/record.h"

namespace brelk::commands {

// One call for older messages: how many came, and whether the room holds older history still. A call
// that brought none while `more` holds is asked again: events that make no message (reactions, edits,
// state) can fill many pages.
struct HistoryMore {
  std::uint64_t loaded = 0;
  bool more = false;
  bool operator==(const HistoryMore&) const = default;

  static constexpr std::string_view record_name = "HistoryMore";
  static constexpr auto fields() {
    return std::tuple{records::required("loaded", &HistoryMore::loaded),
                      records::required("more", &HistoryMore::more)};
  }
};

}  // namespace brelk::commands
