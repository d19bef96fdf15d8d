/*
 * Test doubles that write down what session code asks of its host and message hooks, plus helpers
 * to read the state, sign out and wait. Session code calls the doubles through their base classes,
 * and a test then compares the recorded lists and counters. The doubles do little real work: they
 * show no window and send nothing, though a new message is also stored in the state.
 */
#pragma once

// Recording doubles of the session's hooks for tests.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/state/session_hooks.h"
#include "core/state/session_tasks.h"
#include "core/state/test_session_host.h"

namespace brelk::session::testing {

// `read` applied to the locked state.
template <class F>
rt::Task<std::invoke_result_t<F, state::AppState&>> read_state(state::Brelk brelk, F read) {
  // `read` runs while the lock is held, so it should return values, not pointers into the state
  // that outlive the lock.
  auto locked = co_await brelk->lock();
  co_return read(*locked);
}

// Signs the state out and waits until the session's tasks have ended; those tasks, or null.
inline rt::Task<std::shared_ptr<state::SessionTasks>> sign_out_session(state::Brelk brelk) {
  std::shared_ptr<state::SessionTasks> tasks;
  {
    auto locked = co_await brelk->lock();
    // The pointer is taken before the sign-out, which may clear it, and joined after the lock is
    // released: a task that needs the lock to finish could otherwise never end.
    tasks = locked->session_tasks;
    state::sign_out_state(*locked);
  }
  if (tasks) {
    co_await tasks->join_all();
  }
  co_return tasks;
}

// Polls `ready` every 10 ms until it holds, `tries` times at most (for work on real requests).
template <class F>
bool poll_until(F ready, int tries = 500) {
  // Blocks the calling thread, for about 5 s by default (500 × 10 ms), so the awaited work must
  // run on other threads.
  for (int i = 0; i < tries; ++i) {
    if (ready()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class RecordingHost : public state::testing::QuietNeighbours {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    // Events may come from another thread than the test's, so `emitted` is guarded. `events_named`
    // takes the same mutex and must not be called while holding it.
    std::lock_guard lock(mutex);
    emitted.emplace_back(std::string(event), payload);
  }
  bool main_window_exists() override { return window; }
  rt::Task<void> publish() override {
    ++pushes;
    co_return;
  }
  void request() override {
    // Counted first, so the callback already sees its own request; the callback itself is
    // optional.
    ++requests;
    if (on_request) {
      on_request();
    }
  }
  void set_participant_media_key(state::AppState&, const std::string& user, const std::string&, std::int32_t,
                                 const std::array<std::uint8_t, 32>&) override {
    keys_to_voice.push_back(user);
  }
  void apply_user_volumes(state::AppState&) override { ++volume_applications; }
  void update_unread_badge(state::AppState&) override { ++badges; }
  rt::Task<void> fill_history_gap(state::Brelk, std::string room, std::uint64_t generation,
                                  std::optional<std::string>, std::uint64_t) override {
    gap_fills.emplace_back(room, generation);
    co_return;
  }
  std::vector<std::string> events_named(const std::string& name) {
    std::lock_guard lock(mutex);
    std::vector<std::string> payloads;
    for (const auto& [event, payload] : emitted) {
      if (event == name) {
        payloads.push_back(payload.dump());
      }
    }
    return payloads;
  }

  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  bool window = true;
  std::atomic<int> pushes{0};
  // Coalesced publishes asked for; each also reaches `on_request` where a test runs the update pump.
  std::atomic<int> requests{0};
  std::function<void()> on_request;
  int volume_applications = 0;
  int badges = 0;
  std::vector<std::string> keys_to_voice;
  std::vector<std::pair<std::string, std::uint64_t>> gap_fills;
};

class RecordingMessages : public state::MessageHooks {
 public:
  // Also appends to the room's history in the state, creating the list on first use, so code that
  // reads the state afterwards finds the message.
  bool notify_new_message(state::AppState& state, const std::string&,
                          const state::MessageEvent& message) override {
    messages.push_back(message);
    state.messages[message.room].push_back(
        {.id = message.event_id, .author = message.sender, .text = message.text, .ts = message.ts});
    return true;
  }
  void notify_added_to_room(state::AppState&, const std::string& room) override { added.push_back(room); }
  void show_desktop_notification(const std::string& title, const std::string& body,
                                 const std::optional<std::string>&) override {
    notifications.push_back(title + " | " + body);
  }
  bool main_window_shown() override { return shown; }
  // Only the ids are kept; nothing is sent or taken out of the outbox here.
  void deliver_outbox(const state::Brelk&, std::vector<std::string> ids) override {
    delivered.insert(delivered.end(), ids.begin(), ids.end());
  }

  std::vector<state::MessageEvent> messages;
  std::vector<std::string> added;
  std::vector<std::string> notifications;
  std::vector<std::string> delivered;
  bool shown = false;
};

}  // namespace brelk::session::testing
