/*
 * Carries outbox items to the homeserver and writes the outcome back into the shared state. An
 * attempt copies the item under the state lock, sends with the lock released, then locks again and
 * looks the item up by id, since it may have gone meanwhile. Success moves it into the room's
 * message list; a retryable failure queues it again behind a sleeping task that starts the next
 * attempt. A flush hands the queued items to one task, and upload counts go out as throttled
 * events along the way.
 */
#include "core/chat/delivery.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/error/coded.h"
#include "base/log/log.h"
#include "base/records/room_id.h"
#include "base/records/session_events.h"
#include "base/runtime/clock.h"
#include "core/chat/file_extras.h"
#include "core/chat/file_send.h"
#include "core/chat/message_send.h"
#include "core/chat/network_error.h"
#include "core/state/connection_status.h"
#include "core/state/outbox_commands.h"
#include "platform/matrix/client.h"

namespace brelk::chat {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::outbox";
constexpr std::size_t kLogExcerpt = 200;
constexpr std::chrono::milliseconds kProgressInterval{200};

// Null when no item has the id. The pointer leads into the outbox itself, so look the item up
// again after each lock instead of keeping the pointer across a release.
state::OutboxItem* find_item(state::AppState& state, const std::string& id) {
  auto it = std::find_if(state.outbox.begin(), state.outbox.end(),
                         [&](const state::OutboxItem& item) { return item.id == id; });
  return it == state.outbox.end() ? nullptr : &*it;
}

records::SyncStatus status_of(std::string word) {
  records::SyncStatus status;
  status.state = std::move(word);
  return status;
}

// An id already in the list is left as it is, so an event that got there by another way during the
// send does not show twice.
void cache_sent_message(state::AppState& state, const state::OutboxItem& item, const std::string& event_id,
                        const std::string& author, std::uint64_t now) {
  auto& list = state.messages[item.room];
  if (std::ranges::find(list, event_id, &state::MessageRecord::id) != list.end()) {
    return;
  }
  std::optional<records::FileMeta> file;
  if (item.file) {
    file = item.file->meta;
  }
  list.push_back(state::MessageRecord{.id = event_id,
                                      .author = author,
                                      .text = item.text,
                                      .ts = now,
                                      .file = std::move(file),
                                      .reply_to = item.reply_to});
}

// What an attempt needs once the lock is released. Shared pointers and the copied item keep it
// intact whatever happens to the state during the send.
struct Outgoing {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<RoomDirectory> rooms;
  state::OutboxItem item;  // a copy; the file content is shared
};

// The item's id goes along as the transaction id on both paths, so repeating an attempt whose
// answer was lost yields the same event, not a second one. The 30 s limit is put on text only; an
// upload runs here without one.
rt::Task<Result<std::string>> send_item(EnvPtr env, Outgoing outgoing, std::optional<std::string> html) {
  const auto& item = outgoing.item;
  if (!item.file) {
    TextMessage message{item.room, item.text, item.reply_to, item.mentions, item.thread, std::move(html)};
    auto send = send_text_message(outgoing.client, outgoing.rooms, std::move(message), item.id);
    std::string timed_out = "send: timed out";
    auto sent = co_await rt::with_timeout(*env->clock, kSendTimeout, std::move(send), std::move(timed_out));
    if (!sent) {
      co_return fail(std::move(sent.error()));
    }
    co_return std::move(*sent);
  }
  FileMessage message{item.room,
                      item.file->meta.name,
                      item.file->meta.mime,
                      item.file->content,
                      file_send_kind(item.file->meta.extra),
                      item.reply_to};
  // Made anew for each attempt, so a retry reports its first count at once.
  auto progress = std::make_shared<UploadProgressEvents>(env, item.id);
  // Named, not temporaries: g++ 12 destroys temporaries of a co_await expression twice.
  UploadProgress on_progress = [progress](std::uint64_t sent, std::uint64_t total) {
    (*progress)(sent, total);
  };
  std::string transaction_id = item.id;
  auto sent = co_await send_file_message(outgoing.client, outgoing.rooms, std::move(message),
                                         std::move(on_progress), std::move(transaction_id));
  co_return sent;
}

}  // namespace

void record_send_speed(state::AppState& state, rt::Clock::Duration elapsed) {
  // The limit is exclusive: exactly 6 s still counts as quick.
  const bool slow = elapsed > kSlowSend;
  const auto& status = state.sync_status;
  if (slow && (!status || status->state == "online")) {
    state.sync_status = status_of("slow");
  } else if (!slow && status && status->state == "slow") {
    state.sync_status = status_of("online");
  }
}

std::chrono::seconds retry_delay(std::uint32_t failures) {
  static constexpr std::chrono::seconds kDelays[] = {std::chrono::seconds(2), std::chrono::seconds(4),
                                                     std::chrono::seconds(8), std::chrono::seconds(15)};
  // The index is capped at the last entry: 0 gives 2 s, 1 gives 4 s, 2 gives 8 s, 3 and above 15
  // s.
  return kDelays[std::min<std::uint32_t>(failures, 3)];
}

rt::Task<void> deliver_outbox_item(EnvPtr env, std::string id) {
  Outgoing outgoing;
  std::optional<std::string> html;
  {
    auto state = co_await env->brelk->lock();
    auto* item = find_item(*state, id);
    if (item == nullptr || !state->client) {
      co_return;
    }
    outgoing = Outgoing{state->client, room_directory(*env, *state), *item};
    env = for_session(env, *state);  // its retry ends with the session
  }
  // Like a missing item or client, a room id that does not parse ends the attempt with the state
  // unchanged and no update pushed.
  if (!records::RoomId::parse(outgoing.item.room)) {
    co_return;
  }
  if (!outgoing.item.file) {
    html = env->neighbours->markdown_to_html(outgoing.item.text);
  }

  const auto started = env->clock->now();
  auto sent = co_await send_item(env, outgoing, std::move(html));
  const auto elapsed = std::max(env->clock->now() - started, rt::Clock::Duration::zero());

  {
    auto state = co_await env->brelk->lock();
    const std::string author = own_user_id(*state);
    if (sent) {
      // An item removed during the send is not cached, but the send's speed still counts.
      if (auto* item = find_item(*state, id)) {
        state::OutboxItem done = std::move(*item);
        // Matched by address, because the move above may have left the id empty.
        std::erase_if(state->outbox, [&](const state::OutboxItem& other) { return &other == item; });
        cache_sent_message(*state, done, *sent, author, state::now_ms(env->clock->system_now()));
        // Writing in a room ends its marked-unread state on the user's other devices too.
        env->neighbours->spawn_clear_marked_unread(*state, done.room);
      }
      record_send_speed(*state, elapsed);
    } else {
      const std::string text = ui_error_text(sent.error());
      const std::string kind = state::classify_network_error(sent.error());
      const bool retryable = retryable_send_failure(sent.error());
      if (auto* item = find_item(*state, id)) {
        // The count before the increment picks the wait, the count after it is held against the
        // limit. The first failure gives 0 and waits 2 s; the fourth leaves 4, below 5, and waits
        // 15 s; the fifth leaves 5 and is final.
        const std::uint32_t failures = item->attempts++;
        if (retryable && item->attempts < kAttemptLimit) {
          item->status = state::OutboxStatus::queued;
          spawn_task(env, retry_outbox_item(env, id, retry_delay(failures)), "outbox retry");
        } else {
          item->status = state::OutboxStatus::failed;
          item->error = text;
        }
      }
      // Also done when the item is gone or has used up its attempts: the failure still hints at a
      // lost connection. A refusal such as a 403 is not retryable and wakes nothing.
      if (retryable && state->sync_task && state->sync_task->wake) {
        state->sync_task->wake();
      }
      LOG_WARN("send failed ({}): {}", kind, text.substr(0, kLogExcerpt));
    }
  }
  co_await push_update(env);
}

rt::Task<void> deliver_outbox_items(EnvPtr env, std::vector<std::string> ids) {
  // The order of the ids is the order of sending, but a failed item does not hold up those behind
  // it; it goes out later, on its own retry.
  for (auto& id : ids) {
    co_await deliver_outbox_item(env, std::move(id));
  }
}

rt::Task<void> retry_outbox_item(EnvPtr env, std::string id, std::chrono::milliseconds delay) {
  co_await env->clock->sleep_for(delay);
  // The decision is made under the lock and acted on after it, since deliver_outbox_item takes the
  // same lock. Setting "sending" here claims the item, so another retry finds it no longer queued.
  // While the connection is down it stays queued for a flush.
  bool deliver = false;
  {
    auto state = co_await env->brelk->lock();
    auto* item = find_item(*state, id);
    if (item != nullptr && item->status == state::OutboxStatus::queued && !state::connection_down(*state)) {
      item->status = state::OutboxStatus::sending;
      deliver = true;
    }
  }
  if (deliver) {
    co_await deliver_outbox_item(env, std::move(id));
  }
}

std::size_t flush_outbox_now(const EnvPtr& env, state::AppState& state) {
  auto ids = state::flush_outbox(state);
  // Read before the ids are moved into the task.
  const std::size_t count = ids.size();
  if (count > 0) {
    spawn_task(env, deliver_outbox_items(env, std::move(ids)), "outbox flush");
  }
  return count;
}

rt::Task<std::size_t> flush_outbox(EnvPtr env) {
  auto state = co_await env->brelk->lock();
  co_return flush_outbox_now(env, *state);
}

void start_delivery(const EnvPtr& env, std::string id) {
  spawn_task(env, deliver_outbox_item(env, std::move(id)), "outbox delivery");
}

UploadProgressEvents::UploadProgressEvents(EnvPtr env, std::string id) : held_(std::make_shared<Held>()) {
  // Set back by more than the 200 ms limit, so the first count passes. The clock is read before
  // `env` is moved.
  held_->last = env->clock->now() - std::chrono::seconds(1);
  held_->env = std::move(env);
  held_->id = std::move(id);
}

void UploadProgressEvents::operator()(std::uint64_t sent, std::uint64_t total) {
  {
    std::lock_guard lock(held_->mutex);
    const auto now = held_->env->clock->now();
    // A count 150 ms after the last one is stored, and a task sleeps 200 - 150 + 1 = 51 ms.
    // Further counts replace the stored one and share that task. A count that reaches the total
    // skips the limit.
    if (now - held_->last <= kProgressInterval && sent < total) {
      held_->count.emplace(sent, total);
      if (!held_->waiting) {
        held_->waiting = true;
        // The extra millisecond is needed because exactly 200 ms still counts as too early.
        spawn_task(
            held_->env,
            send_held_later(held_, held_->last + kProgressInterval - now + std::chrono::milliseconds(1)),
            "upload progress");
      }
      return;
    }
    held_->last = now;
    // Anything held is older than the count going out now; a waiting task then finds nothing to
    // send.
    held_->count.reset();
  }
  emit(*held_, sent, total);
}

// Static and given the shared `Held`, so it can outlive the UploadProgressEvents that started it.
rt::Task<void> UploadProgressEvents::send_held_later(std::shared_ptr<Held> held, rt::Clock::Duration wait) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> count;
  for (;;) {
    co_await held->env->clock->sleep_for(wait);
    // Lives for one round of the loop, so the mutex is never held during the sleep.
    std::lock_guard lock(held->mutex);
    const auto now = held->env->clock->now();
    // A newer count went out meanwhile: the one held now waits its own 200 ms.
    if (held->count && now - held->last <= kProgressInterval) {
      wait = held->last + kProgressInterval - now + std::chrono::milliseconds(1);
      continue;
    }
    // Cleared under the same mutex that takes the count, so a later call that must hold its count
    // starts a new task and no count is stranded.
    held->waiting = false;
    count = std::exchange(held->count, std::nullopt);
    if (count) {
      held->last = now;
    }
    break;
  }
  if (count) {
    emit(*held, count->first, count->second);
  }
}

void UploadProgressEvents::emit(const Held& held, std::uint64_t sent, std::uint64_t total) {
  records::emit_event<records::ProgressEvent>(shell_outlet(*held.env),
                                              {.id = held.id, .sent = sent, .total = total});
}

}  // namespace brelk::chat
