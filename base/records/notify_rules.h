#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "base/records/record.h"

// The per-room notification rules kept in the account data `org.zorv.brelk.notify`.
namespace brelk::records {

enum class Level { all, mentions, nothing };
template <>
struct EnumNames<Level> {
  static constexpr std::array<std::string_view, 3> names{"all", "mentions", "nothing"};
};

// mutedUntil: 0 not muted, the largest value muted until the user unmutes.
inline constexpr std::uint64_t kMutedForever = std::numeric_limits<std::uint64_t>::max();

// Keys are written only when they carry something, so an unset rule is "{}".
struct Rule {
  std::optional<Level> level{};
  bool suppress_everyone = false;
  std::uint64_t muted_until = 0;
  bool operator==(const Rule&) const = default;

  static constexpr std::string_view record_name = "Rule";
  static constexpr auto fields() {
    return std::tuple{omit_when_default(optional("level", &Rule::level)),
                      omit_when_default(defaulted("suppressEveryone", &Rule::suppress_everyone)),
                      omit_when_default(defaulted("mutedUntil", &Rule::muted_until))};
  }
};

// A room's rule as the page reads it (the snapshot's rules, the answer of a change): the keys that carry
// something, a mute without end as -1.
struct RoomNotifyRule {
  std::optional<Level> level{};
  bool suppress_everyone = false;
  std::int64_t muted_until = 0;
  bool operator==(const RoomNotifyRule&) const = default;

  static constexpr std::string_view record_name = "RoomNotifyRule";
  static constexpr auto fields() {
    using R = RoomNotifyRule;
    return std::tuple{omit_when_default(optional("level", &R::level)),
                      omit_when_default(defaulted("suppressEveryone", &R::suppress_everyone)),
                      omit_when_default(defaulted("mutedUntil", &R::muted_until))};
  }
};

// Rooms are written in ascending byte order of their ids.
struct Rules {
  std::map<std::string, Rule> rooms{};
  bool operator==(const Rules&) const = default;

  static constexpr std::string_view record_name = "Rules";
  static constexpr auto fields() { return std::tuple{defaulted("rooms", &Rules::rooms)}; }
};

}  // namespace brelk::records
