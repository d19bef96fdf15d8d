/*
 * Applies bans, kicks and unbans to a server's rooms and redacts a member's recent posts there.
 * The three member actions share one path: check the user id, list the rooms, act on the channels
 * while dropping their results, then act on the space and return its result. The purge takes the
 * channels one by one, gathers the matching events of each by paging back through its history, and
 * redacts them one at a time. It keeps no state between calls.
 */
#include "core/servers/moderation.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/log/log.h"
#include "base/records/event_id.h"
#include "base/text/json_read.h"
#include "core/rooms/server_rooms.h"
#include "platform/matrix/paging_token.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::servers";
// With 12 pages of 100 events, at most 1200 events of a room are looked at in one purge.
constexpr int kPageSize = 100;
constexpr int kMostPages = 12;
// Compared with ">" after a whole page: 999 collected events still fetch another page, 1000 do
// not. A room can therefore yield up to 1099.
constexpr std::size_t kEnoughCollected = 999;
constexpr int kRedactAttempts = 6;
const std::string kPurgeReason = "ban";
// The Matrix direction for reading from the newest event towards older ones; the age cut-off in
// collect_purgeable relies on it.
const std::string kBackwards = "b";
constexpr std::array<std::string_view, 6> kPurgedTypes = {"m.room.message", "m.room.encrypted",
                                                          "m.sticker",      "m.reaction",
                                                          "m.poll.start",   "org.matrix.msc3381.poll.start"};

// Keeps an empty reason out of the request. Callers build a new value for each request, because
// each one is moved away.
std::optional<std::string> reason_or_none(const std::string& reason) {
  return reason.empty() ? std::nullopt : std::optional<std::string>(reason);
}

// The server's rooms for an action on a member, after the user id is checked.
rt::Task<Result<std::vector<std::string>>> rooms_for_member(const ServerEnv& env, const std::string& space_id,
                                                            const std::string& user_id) {
  // Refuses a malformed id before any request is made.
  if (!is_user_id(user_id)) {
    co_return fail("bad user id");
  }
  co_return co_await rooms::space_channel_rooms(*env.client, space_id);
}

Result<void> require_space(const ServerEnv& env, const std::string& space_id) {
  if (!room_known(*env.client, space_id)) {
    return fail("unknown room " + space_id);
  }
  return {};
}

// The reaction flag travels with the id because reactions are redacted like the rest but left out
// of the count.
struct Collected {
  std::string event_id;
  bool reaction = false;
};

// Why an event of the member's history is not taken: already redacted, a state event, another type.
bool purgeable(const json& event, const std::string& user_id) {
  if (!json_read::at(event, "unsigned", "redacted_because").is_null()) {
    return false;
  }
  // Redaction strips a message's content, so an empty object marks a removed post even where the
  // "unsigned" note is absent. This keeps a repeated purge from redacting or counting it again.
  if (event.contains("content") && event["content"].is_object() && event["content"].empty()) {
    return false;
  }
  const auto type = json_read::text_at(event, "type");
  // A state_key makes any event a state event, whatever its type says.
  if (std::ranges::find(kPurgedTypes, type) == kPurgedTypes.end() || event.contains("state_key")) {
    return false;
  }
  // The request's filter already names this sender; the comparison keeps other members' posts out
  // whatever the reply holds.
  return json_read::text_at(event, "sender") == user_id;
}

// A missing, non-integer or negative time reads as 0, so the result is never below zero.
std::int64_t origin_ts(const json& event) {
  const auto found = event.find("origin_server_ts");
  if (found == event.end() || !found->is_number_integer()) {
    return 0;
  }
  const auto ts = found->get<std::int64_t>();
  return ts < 0 ? 0 : ts;
}

// Returns what it has so far when a page fails, so a failed request shortens the purge of that
// room but does not end the whole purge.
rt::Task<std::vector<Collected>> collect_purgeable(const ServerEnv& env, const std::string& room,
                                                   const std::string& user_id, std::int64_t bound) {
  std::vector<Collected> collected;
  std::optional<std::string> token;
  const json filter = {{"senders", json::array({user_id})}};
  for (int page_number = 1; page_number <= kMostPages; ++page_number) {
    // The call takes the filter by move, so each page gets a fresh copy.
    std::optional<json> page_filter = filter;
    auto page = co_await env.client->messages(room, token, kBackwards, kPageSize, std::move(page_filter));
    if (!page) {
      co_return collected;
    }
    const json& chunk = json_read::array_at(*page, "chunk");
    for (const json& event : chunk) {
      if (!event.is_object()) {
        continue;
      }
      // Events come newest first, so the first one older than the bound ends the whole scan. An
      // event exactly at the bound is still taken.
      if (origin_ts(event) < bound) {
        co_return collected;
      }
      if (!purgeable(event, user_id)) {
        continue;
      }
      const auto event_id = json_read::text_at(event, "event_id");
      if (records::EventId::parse(event_id)) {
        collected.push_back({event_id, json_read::text_at(event, "type") == "m.reaction"});
      }
    }
    auto end = matrix::paging_token_at(*page, "end");
    // No "end" token means that there is no further page to ask for.
    if (!end || chunk.empty() || collected.size() > kEnoughCollected) {
      co_return collected;
    }
    token = std::move(end);
  }
  co_return collected;
}

// True once redacted; a rate-limited attempt n waits n seconds before the next.
rt::Task<bool> redact_with_retries(const ServerEnv& env, const std::string& room,
                                   const std::string& event_id) {
  for (int attempt = 1; attempt <= kRedactAttempts; ++attempt) {
    std::optional<std::string> reason = kPurgeReason;
    auto redacted = co_await env.client->redact(room, event_id, std::move(reason));
    if (redacted) {
      co_return true;
    }
    // Only a rate limit is worth another attempt; any other refusal is logged and given up at
    // once.
    if (redacted.error().chain_text().find("LIMIT_EXCEEDED") == std::string::npos) {
      LOG_WARN("purge redact {}: {}", event_id, redacted.error().chain_text());
      co_return false;
    }
    // Six limited attempts wait 1, 2, 3, 4, 5 and 6 seconds, 21 in all, before the event is given
    // up.
    const std::chrono::seconds wait{attempt};
    co_await env.clock.sleep_for(wait);
  }
  co_return false;
}

}  // namespace

rt::Task<Result<void>> ban_member(ServerEnv env, std::string space_id, std::string user_id,
                                  std::string reason) {
  auto listed = co_await rooms_for_member(env, space_id, user_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  for (const auto& room : *listed) {
    // The list includes the space, which is held back so that its own request comes last.
    if (room != space_id) {
      auto why = reason_or_none(reason);
      (void)co_await env.client->ban(room, user_id, std::move(why));
    }
  }
  // Checked after the channels and before the space's request, so an unknown space is answered by
  // name without a ban being sent to it.
  if (auto known = require_space(env, space_id); !known) {
    co_return known;
  }
  auto why = reason_or_none(reason);
  auto banned = co_await env.client->ban(space_id, user_id, std::move(why));
  if (!banned) {
    co_return fail(banned.error().context("ban"));
  }
  co_return Result<void>();
}

rt::Task<Result<void>> kick_member(ServerEnv env, std::string space_id, std::string user_id,
                                   std::string reason) {
  auto listed = co_await rooms_for_member(env, space_id, user_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  auto state = local_state(*env.client);
  for (const auto& room : *listed) {
    // Only channels where the store holds a member event for the user get a request. With no store
    // at all every channel is skipped, and the space's kick below still goes out.
    if (room == space_id || !state || !state->state_event(room, kMemberType, user_id)) {
      continue;
    }
    auto why = reason_or_none(reason);
    (void)co_await env.client->kick(room, user_id, std::move(why));
  }
  if (auto known = require_space(env, space_id); !known) {
    co_return known;
  }
  auto why = reason_or_none(reason);
  auto kicked = co_await env.client->kick(space_id, user_id, std::move(why));
  if (!kicked) {
    co_return fail(kicked.error().context("kick"));
  }
  co_return Result<void>();
}

rt::Task<Result<void>> unban_member(ServerEnv env, std::string space_id, std::string user_id) {
  auto listed = co_await rooms_for_member(env, space_id, user_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  // No look at the store here, unlike the kick: every channel gets the request, and a refusal is
  // ignored.
  for (const auto& room : *listed) {
    if (room != space_id) {
      (void)co_await env.client->unban(room, user_id);
    }
  }
  if (auto known = require_space(env, space_id); !known) {
    co_return known;
  }
  auto unbanned = co_await env.client->unban(space_id, user_id);
  if (!unbanned) {
    co_return fail(unbanned.error().context("unban"));
  }
  co_return Result<void>();
}

rt::Task<Result<std::uint64_t>> purge_member_messages(ServerEnv env, std::string space_id,
                                                      std::string user_id, std::chrono::milliseconds window) {
  if (!is_user_id(user_id)) {
    co_return fail("bad user id");
  }
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(env.clock.system_now().time_since_epoch())
          .count();
  // Neither clamp lets the bound go below 0. At 5,000,000 ms a one-hour window gives 1,400,000; at
  // 1,000,000 ms it gives 0, and then no event is too old.
  const std::int64_t bound = std::max<std::int64_t>(0, std::max<std::int64_t>(0, now_ms) - window.count());
  auto listed = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  std::uint64_t removed = 0;
  for (const auto& room : *listed) {
    if (room == space_id) {
      continue;
    }
    // A room's history is read to its end or cut-off before its first redaction.
    const auto collected = co_await collect_purgeable(env, room, user_id, bound);
    for (const auto& entry : collected) {
      const bool redacted = co_await redact_with_retries(env, room, entry.event_id);
      // Three messages and one reaction, all redacted, add 3. A failed redaction adds nothing and
      // the loop goes on.
      removed += redacted && !entry.reaction ? 1 : 0;
    }
  }
  co_return removed;
}

}  // namespace brelk::servers
