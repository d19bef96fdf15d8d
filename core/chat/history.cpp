/*
 * Loads a room's messages backwards, page by page, into the shared state. fetch_history picks a
 * starting token under the lock, releases it for the network calls, then locks again to merge the
 * page and store the next token. Since the state can change in between, it compares the client and
 * the room's history epoch before merging. fetch_history_page does the request and decryption
 * without touching the state, so the gap filler can use it too.
 */
#include "core/chat/history.h"

#include <algorithm>
#include <set>

#include "base/log/log.h"
#include "base/records/event_id.h"
#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "core/chat/fetched_events.h"
#include "core/chat/history_page.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/paging_token.h"

namespace brelk::chat {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::history";

constexpr int kFirstLoadPage = 60;
constexpr int kMorePage = 50;
constexpr int kFollowingPage = 100;
// Pages thrown away by a restart count as well.
constexpr int kPageLimit = 10;
constexpr int kRestartLimit = 2;

// With these two reasons the key was refused or starts after this message, so waiting will not
// help. Other failures leave the message waiting for its key.
bool final_failure(matrix::crypto::DecryptionFailure reason) {
  using enum matrix::crypto::DecryptionFailure;
  return reason == withheld || reason == unknown_message_index;
}

// Asks for the event's context with a limit of 0, as only the token is wanted: "start" leads to
// what is older than the event.
rt::Task<Result<std::optional<std::string>>> token_before_event(std::shared_ptr<matrix::Client> client,
                                                                std::shared_ptr<RoomDirectory> rooms,
                                                                std::string room, std::string event) {
  if (!rooms || !rooms->knows_room(room)) {
    co_return fail("unknown room " + room);
  }
  if (auto parsed = records::EventId::parse(event); !parsed) {
    co_return fail(parsed.error());
  }
  auto context = co_await client->context(room, event, 0);
  if (!context) {
    co_return fail(std::move(context.error()).context("context"));
  }
  co_return matrix::paging_token_at(*context, "start");
}

// A room without an entry has epoch 0, so an entry appearing later with another value counts as a
// change.
std::uint64_t history_epoch(const state::AppState& state, const std::string& room) {
  auto found = state.history_epochs.find(room);
  return found == state.history_epochs.end() ? 0 : found->second;
}

// Whether a first load keeps the page's token: only for a room never paged whose cache does not already
// reach further back than the page.
bool first_load_stores_token(const state::AppState& state, const std::string& room,
                             const HistoryBatch& batch) {
  auto list = state.messages.find(room);
  if (list == state.messages.end() || list->second.empty()) {
    return true;
  }
  if (batch.messages.empty()) {
    return false;
  }
  // The caller has already merged the page, so front() is the oldest of both. Page back to 300,
  // cache back to 500: front is 300 and the token is kept. Cache back to 200: 200 >= 300 fails, as
  // the token would lead into messages already cached.
  const auto oldest_of_page = std::ranges::min(batch.messages, {}, &state::MessageRecord::ts).ts;
  return list->second.front().ts >= oldest_of_page;
}

}  // namespace

// Null `from` starts at the newest event. An event that cannot be decrypted stays in the page in
// its encrypted form.
rt::Task<Result<HistoryPage>> fetch_history_page(std::shared_ptr<matrix::Client> client,
                                                 std::shared_ptr<RoomDirectory> rooms, std::string room,
                                                 std::optional<std::string> from, int limit) {
  if (!rooms || !rooms->knows_room(room)) {
    co_return fail("unknown room " + room);
  }
  std::string backwards = "b";
  auto answer = co_await client->messages(room, from, std::move(backwards), limit);
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  const json& chunk = json_read::array_at(*answer, "chunk");
  auto encryption = matrix::device_encryption(client);
  std::vector<json> events;
  std::set<std::string> given_up;
  events.reserve(chunk.size());
  for (const json& event : chunk) {
    if (encryption && json_read::text_at(event, "type") == "m.room.encrypted") {
      auto clear = co_await encryption->decrypt(room, event);
      if (clear) {
        clear->erase("encryption_info");
        events.push_back(std::move(*clear));
        continue;
      }
      if (final_failure(clear.error().reason)) {
        given_up.insert(json_read::text_at(event, "event_id"));
      }
    }
    events.push_back(event);
  }
  HistoryPage page{.batch = events_to_batch(events)};
  for (state::MessageRecord& message : page.batch.messages) {
    // Only messages still marked waiting are changed.
    if (message.decryption == state::Decryption::waiting && given_up.contains(message.id)) {
      message.decryption = state::Decryption::failed;
    }
  }
  // An end that does not move would have callers ask for the same page forever.
  if (auto end = matrix::paging_token_at(*answer, "end"); !chunk.empty() && end && end != from) {
    // `end` stays null for an empty chunk, a missing token or one equal to `from`; callers read
    // null as the start of the room.
    page.end = std::move(end);
  }
  co_return page;
}

// `more` false loads the newest page, true goes further back. The loop repeats only for pages
// without messages or after an epoch change.
rt::Task<Result<HistoryProgress>> fetch_history(EnvPtr env, std::string room, bool more) {
  if (auto parsed = records::RoomId::parse(room); !parsed) {
    co_return fail(parsed.error());
  }
  // Counts the messages in merged pages, including those that were cached before.
  std::size_t total = 0;
  int pages = 0;
  int restarts = 0;
  std::shared_ptr<matrix::Client> session;  // the signed-in client the call started with
  while (true) {
    std::shared_ptr<matrix::Client> client;
    std::shared_ptr<RoomDirectory> rooms;
    std::optional<std::string> from;
    std::optional<std::string> oldest;
    std::uint64_t generation = 0;
    {
      auto state = co_await env->brelk->lock();
      if (!state->client || (session && state->client != session)) {
        co_return fail("not logged in");
      }
      session = state->client;
      env = for_session(env, *state);
      if (more) {
        if (auto token = state->history_tokens.find(room); token != state->history_tokens.end()) {
          // A stored null means the start was reached, unlike a missing entry, which means no
          // token is known.
          if (!token->second) {
            break;
          }
          from = token->second;
        } else {
          oldest = oldest_event_id(*state, room);
        }
      }
      // Read under the same lock as the token, so a later difference shows that the token may be
      // outdated.
      generation = history_epoch(*state, room);
      client = state->client;
      rooms = room_directory(*env, *state);
    }
    if (oldest) {
      auto token = co_await token_before_event(client, rooms, room, *oldest);
      if (token) {
        from = std::move(*token);
      } else {
        // Not fatal: `from` stays null and the newest page is loaded.
        LOG_WARN("history: no token before the oldest message: {}", token.error().chain_text());
      }
    }
    const int limit = pages > 0 ? kFollowingPage : (more ? kMorePage : kFirstLoadPage);
    auto page = co_await fetch_history_page(client, rooms, room, from, limit);
    if (!page) {
      co_return fail(std::move(page.error()));
    }
    ++pages;
    bool go_on = false;
    {
      auto state = co_await env->brelk->lock();
      if (state->client != session) {
        // The account signed out (or another signed in) while the page loaded: it is not theirs.
        co_return fail("not logged in");
      }
      // The page is discarded and the token read again. Two restarts are allowed; the third change
      // ends the loop with what was merged so far.
      if (history_epoch(*state, room) != generation) {
        if (++restarts > kRestartLimit) {
          break;
        }
        continue;
      }
      // Must be read before the assignment below creates the entry.
      const bool had_entry = state->history_tokens.contains(room);
      collect_room_messages(*state, room, page->batch);
      total += page->batch.messages.size();
      const bool store = more || (!had_entry && first_load_stores_token(*state, room, page->batch));
      if (store) {
        state->history_tokens[room] = page->end;
      }
      auto list = state->messages.find(room);
      const bool empty = list == state->messages.end() || list->second.empty();
      // A page can hold events but no messages to show, so paging goes on until one turns up,
      // `end` is null or the page limit is reached.
      go_on = store && page->batch.messages.empty() && page->end && (empty || more);
    }
    if (!go_on || pages >= kPageLimit) {
      break;
    }
    // The next round must continue from the token just stored, not load the newest page again.
    more = true;
  }
  bool older_remain = false;
  {
    auto state = co_await env->brelk->lock();
    auto token = state->history_tokens.find(room);
    // Only a stored null says that nothing older remains.
    older_remain = token == state->history_tokens.end() || token->second.has_value();
  }
  if (pages > 0) {
    co_await push_update(env);
  }
  co_return HistoryProgress{.loaded = total, .more = older_remain};
}

}  // namespace brelk::chat
