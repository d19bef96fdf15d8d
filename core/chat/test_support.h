/*
 * Sets up a chat between two users on a homeserver double and wires the fakes into one
 * environment. Code under test reports through TestHost, which passes events and notifications to
 * RecordingApp and bumps UpdateCounter, where a test can wait. Tests run coroutines on the pool
 * with run() and reach the app state through with_state(), which takes its lock. RecordingApp and
 * UpdateCounter guard their data with a mutex, while FakeRooms and FakeNeighbours have plain
 * fields without one, so a test should set those before it starts work that reads them.
 */
#pragma once

// The message tests' world: the homeserver double, signed-in clients, a state and an environment on a
// virtual clock whose shell records what it is asked.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

#include "app/shell/fake_app_handle.h"
#include "base/env/env.h"
#include "base/runtime/clock.h"
#include "core/chat/env.h"
#include "core/state/test_session_host.h"
#include "platform/http/client.h"
#include "platform/matrix/client.h"
#include "testing/homeserver/server.h"

namespace brelk::chat::testing {

namespace asio = boost::asio;

// A shell fake whose events and notifications may come from any thread.
class RecordingApp final : public app::FakeAppHandle {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  void notify(const shell::Notification& notification) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(notification);
  }
  // Returns copies in order of arrival, so a test can walk them while other threads still emit. An
  // empty name selects every event, any other name only exact matches.
  std::vector<std::pair<std::string, nlohmann::json>> events(std::string_view name = "") const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, nlohmann::json>> found;
    for (const auto& event : events_) {
      if (name.empty() || event.first == name) {
        found.push_back(event);
      }
    }
    return found;
  }
  std::vector<shell::Notification> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Only records the code, so the test process goes on running. A second call overwrites the first
  // code.
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    ended_with_ = code;
  }
  // The code the program asked to end with, from any thread.
  std::optional<int> ended_with() const {
    std::lock_guard lock(mutex_);
    return ended_with_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
  std::optional<int> ended_with_;
  std::vector<shell::Notification> shown_;
};

// Rooms the test declares known, direct or named.
class FakeRooms final : public RoomDirectory {
 public:
  // The fields are independent of each other: a room listed in `names` but not in `known` has a
  // display name and is still unknown.
  bool knows_room(const std::string& room_id) override { return known.contains(room_id); }
  std::optional<std::string> display_name(const std::string& room_id) override {
    auto found = names.find(room_id);
    return found == names.end() ? std::nullopt : std::optional(found->second);
  }
  bool is_direct(const std::string& room_id) override { return direct.contains(room_id); }
  bool marked_unread(const std::string& room_id) override { return flagged.contains(room_id); }
  std::optional<std::string> membership(const std::string& room_id) override {
    // An explicit entry wins over the default. With a room in `known` and "leave" in
    // `memberships`, this answers "leave" while knows_room() stays true.
    if (auto found = memberships.find(room_id); found != memberships.end()) {
      return found->second;
    }
    return known.contains(room_id) ? std::optional<std::string>("join") : std::nullopt;
  }
  bool has_tag(const std::string& room_id, const std::string& tag) override {
    return tags.contains({room_id, tag});
  }
  std::optional<json> state_event(const std::string& room_id, const std::string& type,
                                  const std::string& state_key) override {
    auto found = state.find({room_id, type, state_key});
    return found == state.end() ? std::nullopt : std::optional(found->second);
  }
  std::vector<std::string> outranking_creators(const std::string& room_id) override {
    // Returns what the test declared as it stands; unlike the store-backed directory, the fake
    // makes no check that the creators outrank the levels.
    auto found = creators.find(room_id);
    return found == creators.end() ? std::vector<std::string>{} : found->second;
  }

  std::set<std::string> known;
  std::map<std::string, std::string> memberships;  // else "join" for a known room
  std::set<std::pair<std::string, std::string>> tags;
  std::map<std::tuple<std::string, std::string, std::string>, json> state;  // (room, type, key) -> event
  std::map<std::string, std::vector<std::string>> creators;
  std::set<std::string> direct;
  std::set<std::string> flagged;  // marked unread as of the last sync
  std::map<std::string, std::string> names;
};

// Counts pushed updates and lets a test wait for them.
class UpdateCounter {
 public:
  void bump() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    // Notifies after the mutex is released, so a woken waiter doesn't run straight into a lock
    // still held here.
    changed_.notify_all();
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Real-time bound only as a safety net: the awaited work is network I/O on loopback.
  bool wait_for(int count) {
    // The count is the total since construction, not since this call. After two bumps wait_for(2)
    // returns at once; to await one more update, pass count() + 1 taken before the action. False
    // means the time ran out.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// The session host of the tests: counts updates and focus requests, and hands events and notifications to
// the recording shell.
class TestHost final : public state::testing::QuietNeighbours {
 public:
  // Keeps a reference to the app, which must therefore outlive the host.
  TestHost(RecordingApp& app, std::shared_ptr<UpdateCounter> updates)
      : app_(app), updates_(std::move(updates)) {}
  void emit(std::string_view event, const nlohmann::json& payload) override { app_.emit(event, payload); }
  bool main_window_exists() override { return window_exists; }
  bool main_window_shown() override { return window_shown; }
  void focus_main_window() override { ++focused; }
  void show_notification(const shell::Notification& notification) override { app_.notify(notification); }
  // Saves the outbox of `saved_state` as the program's publisher does, then counts.
  rt::Task<void> publish() override {
    // The state lock ends with this block, before the bump. A test woken by the counter thus finds
    // the outbox already saved and the lock released by this call.
    if (saved_state) {
      auto state = co_await saved_state->lock();
      state::save_outbox(*state);
    }
    updates_->bump();
  }
  void update_unread_badge(state::AppState&) override { ++badges; }

  // Atomic because the test thread sets or reads these while pool threads run the host's methods.
  std::atomic<bool> window_exists{false};
  std::atomic<bool> window_shown{false};
  std::atomic<int> badges{0};
  std::atomic<int> focused{0};
  // While this is null, publish() only counts and saves nothing.
  state::Brelk saved_state;

 private:
  RecordingApp& app_;
  std::shared_ptr<UpdateCounter> updates_;
};

// The rooms the test declares, or none.
class FakeRoomSource final : public RoomSource {
 public:
  explicit FakeRoomSource(std::shared_ptr<RoomDirectory> rooms) : rooms_(std::move(rooms)) {}
  // Ignores the state, so the same directory comes back whether or not a client is signed in.
  std::shared_ptr<RoomDirectory> rooms(state::AppState&) override { return rooms_; }

 private:
  std::shared_ptr<RoomDirectory> rooms_;
};

// Markdown as the test renders it (plain text by default); marked-unread clears recorded.
class FakeNeighbours final : public MessageNeighbours {
 public:
  std::optional<std::string> markdown_to_html(const std::string& text) override {
    // With no function set this answers nullopt, which stands for plain text.
    return markdown ? markdown(text) : std::nullopt;
  }
  void spawn_clear_marked_unread(state::AppState&, const std::string& room) override {
    // Records the request only; no task starts and no flag changes on the server.
    cleared_marks.push_back(room);
  }
  std::function<std::optional<std::string>(const std::string&)> markdown;
  std::vector<std::string> cleared_marks;
};

// Polls a condition of asynchronous loopback work.
template <class F>
bool eventually(F condition) {
  // 4000 rounds of 5 ms sleep give the condition at least 20 seconds. The check after the loop
  // covers a change during the last sleep.
  for (int i = 0; i < 4000; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Fixture in which the state's client is alice, while bob is the other party and acts only through
// his own client. The helpers block until their coroutine is done, so they belong on the test
// thread and not on a pool thread.
class ChatWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel test processes out of each other's files: process
    // 812 running Sends gets "brelk-chat-812-Sends". Whatever an earlier run left under that name
    // is removed first.
    root_ = std::filesystem::temp_directory_path() /
            ("brelk-chat-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    server_.with_world([](homeserver::World& world) {
      world.register_user("alice", "alice-pw");
      world.register_user("bob", "bob-pw");
      return 0;
    });
    // Both accounts must be registered before the logins, and both logins must be done before
    // shared_room(), which uses the two clients.
    alice_ = signed_in("alice");
    bob_ = signed_in("bob");
    room_ = shared_room();
    // The fake directory doesn't ask the server, so a room that a test creates later stays unknown
    // until it is added here.
    rooms_->known = {room_};
    brelk_ = state::make_brelk();
    // The host must save the same state the environment works on; otherwise publish() would write
    // another outbox.
    host_->saved_state = brelk_;
    env_ = make_env(brelk_);
    with_state([&](state::AppState& state) { state.client = alice_; });
  }

  void TearDown() override {
    pool_.stop();  // retry tasks may still sleep on the virtual clock
    pool_.join();
    // Removed after the join, when no pool thread can still write into the folder.
    std::filesystem::remove_all(root_);
  }

  template <class T>
  T run(rt::Task<T> task) {
    // Blocks until the task ends, and get() rethrows an exception that escaped from it.
    return asio::co_spawn(pool_, std::move(task), asio::use_future).get();
  }

  template <class F>
  auto with_state(F action) -> std::invoke_result_t<F, state::AppState&> {
    // The action runs on a pool thread with the state lock held, so it must not wait for work that
    // needs that lock. State and action are passed as parameters, which puts them in the
    // coroutine's own frame.
    return run([](state::Brelk brelk, F act) -> rt::Task<std::invoke_result_t<F, state::AppState&>> {
      auto state = co_await brelk->lock();
      co_return act(*state);
    }(brelk_, std::move(action)));
  }

  std::shared_ptr<matrix::Client> client_for(const matrix::Session& session) {
    matrix::RequestConfig config;
    // Without retries a failed request reaches the test after its first attempt.
    config.retries = 0;
    auto client = std::make_shared<matrix::Client>(http_, server_.base_url(), config);
    client->restore(session);
    return client;
  }

  // The password follows from the name, "alice" giving "alice-pw", so a user added by a test must
  // be registered in the same pattern. A failed login is reported, but the client is still
  // returned.
  std::shared_ptr<matrix::Client> signed_in(const std::string& name) {
    matrix::RequestConfig config;
    config.retries = 0;
    auto client = std::make_shared<matrix::Client>(http_, server_.base_url(), config);
    matrix::Client::Identifier id;
    id.user = name;
    auto session = run(client->login_password(id, name + "-pw", "test device"));
    EXPECT_TRUE(session) << session.error().chain_text();
    return client;
  }

  std::string shared_room() {
    // The invitation is part of the room's creation, so it is there before bob joins.
    auto room = run(alice_->create_room(json{{"name", "Plans"}, {"invite", {"@bob:localhost"}}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    auto joined = run(bob_->join(*room));
    EXPECT_TRUE(joined) << joined.error().chain_text();
    return *room;
  }

  EnvPtr make_env(state::Brelk brelk) {
    // Every environment made here shares the same host, rooms and neighbours. A test can pass a
    // second state and still observe it through the same fakes.
    return std::make_shared<Env>(std::move(brelk), pool_.get_executor(), clock_,
                                 state::testing::shared_host(host_), std::make_shared<FakeRoomSource>(rooms_),
                                 neighbours_);
  }

  // A downloads folder of the test's own.
  Result<std::filesystem::path> downloads_folder() {
    auto dir = root_ / "Downloads";
    std::filesystem::create_directories(dir);
    return dir;
  }

  // The bodies of the room's messages on the server, oldest first.
  std::vector<std::string> timeline_bodies(matrix::Client& reader) {
    // Reads backwards from the newest event, hence the reversed walk below. The limit of 100
    // counts events of every type, so in a longer room the oldest messages are missing.
    auto page = run(reader.messages(room_, std::nullopt, "b", 100));
    std::vector<std::string> bodies;
    if (!page) {
      ADD_FAILURE() << page.error().chain_text();
      return bodies;
    }
    const json chunk = (*page)["chunk"];
    for (auto it = chunk.rbegin(); it != chunk.rend(); ++it) {
      if ((*it)["type"] == "m.room.message") {
        // A message without a body, such as a redacted one, still adds an empty string and keeps
        // its place.
        bodies.push_back((*it)["content"].value("body", ""));
      }
    }
    return bodies;
  }

  std::filesystem::path root_;
  // Only the config folder gets a value; every other name is answered with nullopt. The lambda
  // reads root_ at each lookup, so it sees the path that SetUp assigns after this member is built.
  env::ScopedSource env_source_{[this](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") {
      return root_.string();
    }
    return std::nullopt;
  }};
  homeserver::Server server_;
  // Declared before the HTTP client, which takes its executor from the pool and is destroyed
  // before it.
  asio::thread_pool pool_{4};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  rt::VirtualClock clock_;
  // Declared before host_, which is built with a reference to it.
  RecordingApp app_;
  std::shared_ptr<FakeRooms> rooms_ = std::make_shared<FakeRooms>();
  std::shared_ptr<UpdateCounter> updates_ = std::make_shared<UpdateCounter>();
  std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>(app_, updates_);
  std::shared_ptr<FakeNeighbours> neighbours_ = std::make_shared<FakeNeighbours>();
  std::shared_ptr<matrix::Client> alice_;
  std::shared_ptr<matrix::Client> bob_;
  std::string room_;
  state::Brelk brelk_;
  EnvPtr env_;
};

}  // namespace brelk::chat::testing
