#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "core/chat/env.h"

namespace brelk::chat {

// Every user of the room's receipts whose receipt is at or after `message_ts`, the own user left out.
std::vector<std::string> read_by_users(const std::map<std::string, std::uint64_t>& receipts,
                                       std::uint64_t message_ts, const std::string& me);

// `brelk_read_by`: who has read the cached message, from the receipts already held. "no message" when the
// message is not cached.
rt::Task<Result<std::vector<std::string>>> read_by(EnvPtr env, std::string room, std::string event_id);

// The reason a report carries: trimmed, at most 1000 characters; none when empty.
std::optional<std::string> report_reason(std::string_view reason);

// `brelk_report`: reports the event of a joined room to the homeserver's administrators.
rt::Task<Result<void>> report_message(EnvPtr env, std::string room, std::string event_id, std::string reason);

// `brelk_view`: the room on screen (empty: none) and the window's focus; moving away from the room the
// user marked unread while looking at it ends that hold.
rt::Task<void> view_room(EnvPtr env, std::optional<std::string> room, bool focused);

// When the last typing notice went to each room, for one client at a time: a typing notice goes out at
// most once in 3 s, a stopped-typing notice only within 4 s of the last typing one.
class TypingThrottle {
 public:
  static constexpr std::chrono::milliseconds kRepeatAfter{3000};
  static constexpr std::chrono::milliseconds kStopWithin{4000};

  // Whether to send the notice now; records (or forgets) its time before it is sent.
  bool should_send(const std::shared_ptr<matrix::Client>& client, const std::string& room, bool on,
                   rt::Clock::TimePoint now);

 private:
  std::mutex mutex_;
  std::weak_ptr<matrix::Client> owner_;
  std::map<std::string, rt::Clock::TimePoint> sent_;
};

// `brelk_typing`: the user's typing notice in a joined room (timeout 4 s), throttled. Failures of the
// notice read "typing: <cause>".
rt::Task<Result<void>> send_typing(EnvPtr env, std::shared_ptr<TypingThrottle> throttle, std::string room,
                                   bool on);

}  // namespace brelk::chat
