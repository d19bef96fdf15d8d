#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/executor.h"
#include "core/chat/env.h"

namespace brelk::chat {

inline constexpr std::chrono::seconds kSendTimeout{30};
inline constexpr std::chrono::seconds kSlowSend{6};
inline constexpr std::uint32_t kAttemptLimit = 5;

// A successful send that took longer than 6 s turns "online" (or no status yet) into "slow"; a quicker
// one turns "slow" back into "online". The supervisor's "offline" and "server_down" stay.
void record_send_speed(state::AppState& state, rt::Clock::Duration elapsed);

// The wait before the attempt after `failures` failed ones (2, 4, 8, 15 s).
std::chrono::seconds retry_delay(std::uint32_t failures);

// One delivery attempt of an outbox item that its starter has made "sending": success removes it and
// caches the sent message; a retryable failure queues it again behind a retry task, the fifth failure or
// any other marks it "failed". Ends with push_update. Never reports to a caller.
rt::Task<void> deliver_outbox_item(EnvPtr env, std::string id);

// Delivers the items one after another, each attempt finished before the next begins.
rt::Task<void> deliver_outbox_items(EnvPtr env, std::vector<std::string> ids);

// After `delay`, sends the item again when it is still "queued" and the connection is not down.
rt::Task<void> retry_outbox_item(EnvPtr env, std::string id, std::chrono::milliseconds delay);

// Hands every queued item to one background delivery task (lock held). The entry for a connection that
// came back, whichever way it came back; answers how many items it took.
std::size_t flush_outbox_now(const EnvPtr& env, state::AppState& state);

// The same, taking the lock itself.
rt::Task<std::size_t> flush_outbox(EnvPtr env);

// Starts the delivery of one item the caller made "sending" (commands, after their update).
void start_delivery(const EnvPtr& env, std::string id);

// `brelk://progress` of one upload attempt: the first call, the last one and at most one per 200 ms. A
// count held back by that limit goes out when the 200 ms are over, unless a newer one went first: an
// upload whose bytes stop moving (a server that stopped reading) shows what was sent, not the count
// before it.
class UploadProgressEvents {
 public:
  UploadProgressEvents(EnvPtr env, std::string id);
  void operator()(std::uint64_t sent, std::uint64_t total);

 private:
  struct Held {
    EnvPtr env;
    std::string id;
    std::mutex mutex;
    rt::Clock::TimePoint last;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> count;
    bool waiting = false;
  };
  static rt::Task<void> send_held_later(std::shared_ptr<Held> held, rt::Clock::Duration wait);
  static void emit(const Held& held, std::uint64_t sent, std::uint64_t total);

  std::shared_ptr<Held> held_;
};

}  // namespace brelk::chat
