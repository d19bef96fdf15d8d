#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "base/error/error.h"
#include "base/records/notify_rules.h"
#include "base/runtime/async_mutex.h"
#include "base/runtime/clock.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::notify {

// The account data that holds the rules, shared by every device of the account.
inline constexpr std::string_view kRulesType = "org.zorv.brelk.notify";

// What one edit changes of a room's rule; an empty member keeps its value.
struct RuleChange {
  std::optional<records::Level> level{};
  // Minutes from now; 0 unmutes and a negative number mutes until the user unmutes.
  std::optional<std::int64_t> mute_minutes{};
  std::optional<bool> suppress_everyone{};
};

records::Rule changed_rule(records::Rule rule, const RuleChange& change, std::uint64_t now_ms);

// Edits the account's rules: the whole document is written to the account data first, and only when the
// server took it do the state, the badge and the page follow. Edits run one at a time so two quick
// changes cannot write over each other.
class RoomRules {
 public:
  RoomRules(state::Brelk brelk, state::ShellOutlet& shell, state::Publisher& publisher, rt::Clock& clock);

  // The room's rule after the change; a rule left empty is dropped from the document.
  rt::Task<Result<records::Rule>> set(const std::string& room, RuleChange change);
  // Drops the room's rule, or every rule without a room.
  rt::Task<Result<void>> reset(std::optional<std::string> room);

 private:
  using Rooms = std::map<std::string, records::Rule>;
  rt::Task<Result<Rooms>> current_rules();
  rt::Task<Result<void>> store(Rooms rooms);

  state::Brelk brelk_;
  state::ShellOutlet& shell_;
  state::Publisher& publisher_;
  rt::Clock& clock_;
  // Held for the whole of one edit, from reading the rules to publishing them.
  rt::AsyncMutex<std::monostate> editing_;
};

}  // namespace brelk::notify
