/*
 * Pages back through the part of a room's history that a sync skipped and merges it into the
 * cached list. The state lock is held only between network calls, so after each page, and again
 * before the merge, the task checks that the pending fill still carries its generation. The last
 * locked block takes that fill out, settles the paging token, drops stale messages if needed and
 * merges; the update is published after the lock is released.
 */
#include "core/chat/gap_fill.h"

#include <algorithm>
#include <vector>

#include "base/log/log.h"
#include "base/records/room_id.h"
#include "core/chat/history_page.h"

namespace brelk::chat {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::history";

// The room's pending fill while it is still this task's.
state::GapFill* own_fill(state::AppState& state, const std::string& room, std::uint64_t generation) {
  // The pointer reaches into the map, so it is good only while the caller holds the state lock and
  // the entry stays. A task of generation 1 gets null once generation 2 has replaced its fill.
  auto found = state.pending_gap_fills.find(room);
  return found != state.pending_gap_fills.end() && found->second.generation == generation ? &found->second
                                                                                          : nullptr;
}

// Looks at ids only; whether the anchor is still cached is left to overlaps.
bool meets(const HistoryPage& page, const std::set<std::string>& anchors) {
  return std::ranges::any_of(
      page.batch.messages, [&](const state::MessageRecord& message) { return anchors.contains(message.id); });
}

// The fetched pages reach a cached message from before the gap that is still in the room's list.
bool overlaps(const state::AppState& state, const std::string& room, const std::set<std::string>& anchors,
              const std::vector<HistoryPage>& pages) {
  auto list = state.messages.find(room);
  if (list == state.messages.end()) {
    return false;
  }
  return std::ranges::any_of(list->second, [&](const state::MessageRecord& cached) {
    return anchors.contains(cached.id) && std::ranges::any_of(pages, [&](const HistoryPage& page) {
             return std::ranges::find(page.batch.messages, cached.id, &state::MessageRecord::id) !=
                    page.batch.messages.end();
           });
  });
}

// Without pages the cut is gap_ts itself. With gap_ts 900 and pages reaching back to 400, it is
// 400.
std::uint64_t oldest_fetched(const std::vector<HistoryPage>& pages, std::uint64_t gap_ts) {
  std::uint64_t cut = gap_ts;
  for (const HistoryPage& page : pages) {
    for (const state::MessageRecord& message : page.batch.messages) {
      cut = std::min(cut, message.ts);
    }
  }
  return cut;
}

}  // namespace

HistoryGapFiller::HistoryGapFiller(rt::Clock& clock, std::shared_ptr<RoomSource> rooms,
                                   state::Publisher& publisher, state::ShellOutlet& shell)
    : clock_(clock), rooms_(std::move(rooms)), publisher_(publisher), shell_(shell) {}

rt::Task<void> HistoryGapFiller::fill_history_gap(state::Brelk brelk, std::string room,
                                                  std::uint64_t generation, std::optional<std::string> batch,
                                                  std::uint64_t ts) {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<RoomDirectory> rooms;
  {
    auto state = co_await brelk->lock();
    client = state->client;
    rooms = rooms_->rooms(*state);
  }
  if (!client || !records::RoomId::parse(room)) {
    co_return;
  }

  std::vector<HistoryPage> pages;
  std::optional<std::string> from = std::move(batch);
  bool closed = false;
  bool no_more = false;
  while (pages.size() < static_cast<std::size_t>(kGapPageLimit)) {
    auto page = co_await fetch_history_page(client, rooms, room, from, kGapPageSize);
    if (!page) {
      LOG_WARN("history gap: {} — retry", page.error().chain_text());
      co_await clock_.sleep_for(kGapRetryDelay);
      page = co_await fetch_history_page(client, rooms, room, from, kGapPageSize);
    }
    // A second failure ends the paging but not the fill: pages fetched earlier are still merged
    // below.
    if (!page) {
      LOG_WARN("history gap not filled: {}", page.error().chain_text());
      break;
    }
    {
      auto state = co_await brelk->lock();
      const state::GapFill* fill = own_fill(*state, room, generation);
      if (fill == nullptr) {
        co_return;
      }
      closed = meets(*page, fill->known);
    }
    // A page without an end counts as the start of the room. Both reads of `end` must come before
    // the page is moved into the list.
    no_more = !page->end;
    from = page->end;
    pages.push_back(std::move(*page));
    if (closed || no_more) {
      break;
    }
  }

  {
    auto state = co_await brelk->lock();
    if (own_fill(*state, room, generation) == nullptr) {
      co_return;
    }
    // extract removes the fill and hands over its anchors in one step. The check above guarantees
    // the entry exists; mapped() on an empty node would be undefined.
    const std::set<std::string> anchors = std::move(state->pending_gap_fills.extract(room).mapped().known);
    // Must run before the merge, which would put the fetched anchors into the list and make this
    // true even if they had left the cache.
    const bool overlap = overlaps(*state, room, anchors, pages);
    if (!pages.empty() && no_more) {
      state->history_tokens[room] = std::nullopt;  // the start of the room is reached
    } else if (!(closed && overlap)) {
      const std::uint64_t cut = oldest_fetched(pages, ts);
      if (auto list = state->messages.find(room); list != state->messages.end()) {
        // Messages exactly as old as the cut stay; only strictly older ones lie beyond the hole.
        std::erase_if(list->second, [&](const state::MessageRecord& message) { return message.ts < cut; });
      }
      // With no page fetched the token stays absent, and fetch_history then works one out from the
      // oldest cached message.
      state->history_tokens.erase(room);
      if (!pages.empty()) {
        state->history_tokens[room] = pages.back().end;
      }
    }
    for (const HistoryPage& page : pages) {
      collect_room_messages(*state, room, page.batch);
    }
  }
  if (shell_.main_window_exists()) {
    co_await publisher_.publish();
  }
}

}  // namespace brelk::chat
