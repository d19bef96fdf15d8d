/*
 * Handles who has read a message, reports, the room in view and typing notices. The read and view
 * functions work on the shared state under its lock. Reporting and typing go to the server, and
 * check the session, the ids and the membership first, so a bad call is refused locally. Typing
 * notices also pass a throttle that remembers, per room, when the last start was let through.
 */
#include "core/chat/room_activity.h"

#include <algorithm>

#include "base/error/coded.h"
#include "base/records/event_id.h"
#include "base/text/text.h"
#include "core/chat/signed_in.h"
#include "platform/matrix/client.h"

namespace brelk::chat {
namespace {

constexpr std::size_t kReportReasonChars = 1000;
constexpr std::chrono::milliseconds kTypingTimeout{4000};

// The library's refusal for a room the user has not joined.
Result<void> joined(RoomDirectory& rooms, const std::string& room) {
  if (rooms.membership(room) != "join") {
    return fail("wrong room state: expected Joined");
  }
  return {};
}

}  // namespace

std::vector<std::string> read_by_users(const std::map<std::string, std::uint64_t>& receipts,
                                       std::uint64_t message_ts, const std::string& me) {
  std::vector<std::string> users;
  // A receipt as old as the message counts as having read it: for a message at 5, a user at 5 is
  // listed and one at 4 is not. The map's order makes the result sorted by user id.
  for (const auto& [user, ts] : receipts) {
    if (ts >= message_ts && user != me) {
      users.push_back(user);
    }
  }
  return users;
}

rt::Task<Result<std::vector<std::string>>> read_by(EnvPtr env, std::string room, std::string event_id) {
  // Held until the function ends, because the iterators below point into the state.
  auto state = co_await env->brelk->lock();
  const std::string me = own_user_id(*state);
  auto cached = state->messages.find(room);
  if (cached == state->messages.end()) {
    co_return fail("no message");
  }
  auto message = std::ranges::find(cached->second, event_id, &state::MessageRecord::id);
  if (message == cached->second.end()) {
    co_return fail("no message");
  }
  auto receipts = state->read_by.find(room);
  // A room without receipts is no error; it means that nobody is known to have read the message.
  if (receipts == state->read_by.end()) {
    co_return std::vector<std::string>{};
  }
  co_return read_by_users(receipts->second, message->ts, me);
}

std::optional<std::string> report_reason(std::string_view reason) {
  // Trimmed before the cut, so leading blanks do not use up the 1000 characters. A blank reason
  // becomes no reason at all.
  const std::string_view kept = text::first_scalars(text::trim_white_space(reason), kReportReasonChars);
  return kept.empty() ? std::nullopt : std::optional<std::string>(kept);
}

rt::Task<Result<void>> report_message(EnvPtr env, std::string room, std::string event_id,
                                      std::string reason) {
  auto session = co_await signed_in_room(env, room);
  if (!session) {
    co_return fail(session.error());
  }
  if (auto parsed = records::EventId::parse(event_id); !parsed) {
    co_return fail(parsed.error());
  }
  if (auto member = joined(*session->rooms, room); !member) {
    co_return fail(member.error());
  }
  auto reported = co_await session->client->report(room, std::move(event_id), report_reason(reason));
  if (!reported) {
    co_return fail(reported.error().chain_text());
  }
  co_return Result<void>();
}

rt::Task<void> view_room(EnvPtr env, std::optional<std::string> room, bool focused) {
  // An empty id means that no room is open, and is made equal to a missing one before the
  // comparison below.
  if (room && room->empty()) {
    room.reset();
  }
  auto state = co_await env->brelk->lock();
  // The mark lasts while the same room stays open and ends on a move to another room or to none.
  // This has to come before `room` is moved from.
  if (state->keep_unread && state->keep_unread != room) {
    state->keep_unread.reset();
  }
  state->open_room = std::move(room);
  state->window_focused = focused;
  update_unread_badge(*env, *state);
}

bool TypingThrottle::should_send(const std::shared_ptr<matrix::Client>& client, const std::string& room,
                                 bool on, rt::Clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  // The times belong to one client. A different one starts with an empty record, so its first
  // start is not held back by an earlier session.
  if (owner_.lock() != client) {
    owner_ = client;
    sent_.clear();
  }
  auto last = sent_.find(room);
  if (on) {
    // A refused start leaves the recorded time as it was, so steady typing is let through again
    // once kRepeatAfter has passed.
    if (last != sent_.end() && now - last->second <= kRepeatAfter) {
      return false;
    }
    sent_[room] = now;
    return true;
  }
  // A stop needs a recorded start that is at most kStopWithin old; without one there is nothing
  // recent to end.
  if (last == sent_.end() || now - last->second > kStopWithin) {
    return false;
  }
  // Forgetting the start makes a second stop send nothing and lets the next start through at once.
  sent_.erase(last);
  return true;
}

rt::Task<Result<void>> send_typing(EnvPtr env, std::shared_ptr<TypingThrottle> throttle, std::string room,
                                   bool on) {
  auto session = co_await signed_in(env);
  if (!session) {
    co_return fail(session.error());
  }
  if (auto parsed = parsed_room_id(room); !parsed) {
    co_return fail(parsed.error());
  }
  if (auto known = known_room(session->rooms, room); !known) {
    co_return fail(known.error());
  }
  if (auto member = joined(*session->rooms, room); !member) {
    co_return fail(member.error().context("typing").chain_text());
  }
  // Asked last because the answer also records the start; a call refused by an earlier check must
  // not use up the interval.
  if (!throttle->should_send(session->client, room, on, env->clock->now())) {
    co_return Result<void>();
  }
  auto sent = co_await session->client->typing(room, on, kTypingTimeout);
  if (!sent) {
    co_return fail(std::move(sent.error()).context("typing").chain_text());
  }
  co_return Result<void>();
}

}  // namespace brelk::chat
