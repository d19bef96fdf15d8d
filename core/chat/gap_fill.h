#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/runtime/clock.h"
#include "core/chat/env.h"
#include "core/state/session_hooks.h"

namespace brelk::chat {

inline constexpr int kGapPageSize = 100;
inline constexpr int kGapPageLimit = 3;
inline constexpr std::chrono::milliseconds kGapRetryDelay{1500};

// Fills the gap a room's timeline reported: pages back from the token before it (three pages of 100 at
// most, each tried twice, 1.5 s apart) until it meets a message cached from before the gap or the start
// of the room, then merges what it fetched. A gap it could not close drops the cached messages older than
// what it fetched, so the room's list stays contiguous, and history paging goes on from the last page.
// Changes nothing once the room's pending fill is not its own any more (a newer gap, a sign-out).
class HistoryGapFiller final : public state::HistoryFill {
 public:
  HistoryGapFiller(rt::Clock& clock, std::shared_ptr<RoomSource> rooms, state::Publisher& publisher,
                   state::ShellOutlet& shell);

  rt::Task<void> fill_history_gap(state::Brelk brelk, std::string room, std::uint64_t generation,
                                  std::optional<std::string> batch, std::uint64_t ts) override;

 private:
  rt::Clock& clock_;
  std::shared_ptr<RoomSource> rooms_;
  state::Publisher& publisher_;
  state::ShellOutlet& shell_;
};

}  // namespace brelk::chat
