/*
 * Announces the member's own key: one coroutine tries at the start until a send succeeds or its
 * attempts run out, the other sends a burst after each signal. The limiter decides, by sender and
 * time, whether a request may raise that signal. A failed send is logged and does not end the
 * re-send loop.
 */
#include "core/voice/media_key_tasks.h"

#include "base/log/log.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
constexpr int kAttempts = 3;
// Each wait comes before its send, so with instant sends a burst goes out 0, 3 and 10 s after the
// signal.
constexpr std::array<std::chrono::seconds, 3> kBurstWaits{std::chrono::seconds(0), std::chrono::seconds(3),
                                                          std::chrono::seconds(7)};

// The key goes out under index 0 with the device id as member id. `own` is only borrowed, which
// holds because both callers keep it in their own frame while they await this.
rt::Task<Result<void>> send_once(const OwnMediaKey& own) {
  co_return co_await own.sender->send_media_key(own.room_id, own.device_id, own.key, 0);
}

}  // namespace

rt::Task<void> send_initial_media_key(OwnMediaKey own) {
  const auto started = own.clock.now();
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto sent = co_await send_once(own);
    if (sent) {
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(own.clock.now() - started);
      LOG_INFO("voice: media key sent in {} ms", took.count());
      co_return;
    }
    LOG_WARN("voice: media key not sent (try {}): {}", attempt, sent.error().chain_text());
    // The shift doubles the wait: 2 << 0 is 2 s, 2 << 1 is 4 s and 2 << 2 is 8 s.
    co_await own.clock.sleep_for(std::chrono::seconds(2 << (attempt - 1)));
  }
}

rt::Task<void> run_media_key_resend(OwnMediaKey own, rt::Notify signal) {
  for (;;) {
    co_await signal.wait();
    for (std::size_t n = 0; n < kBurstWaits.size(); ++n) {
      co_await own.clock.sleep_for(kBurstWaits[n]);
      auto sent = co_await send_once(own);
      if (sent) {
        LOG_INFO("voice: media key re-sent ({})", n + 1);
      } else {
        LOG_WARN("voice: media key re-send failed ({}): {}", n + 1, sent.error().chain_text());
      }
    }
  }
}

// A new identity is stored with `now`, so `fresh` is what tells a first request from a repeat at
// the same instant. A refusal leaves the stored time alone: allowed at 0 s, refused at 9 s,
// allowed again at 10 s.
bool KeyRequestLimit::allow(const std::string& identity, rt::Clock::TimePoint now) {
  auto [entry, fresh] = last_.try_emplace(identity, now);
  if (!fresh && now - entry->second < kPerSender) {
    return false;
  }
  entry->second = now;
  return true;
}

}  // namespace brelk::voice
