#pragma once

// Test support: three signed-in users of the homeserver double, the owner's server env on a stepping
// clock that syncs the owner before each wait, and readers of the homeserver's own state.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/rooms/test_step_clock.h"
#include "core/servers/server_base.h"
#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::servers::testing {

using nlohmann::json;

class ServerWorld : public ::testing::Test {
 protected:
  ServerWorld() {
    clock_.before_wait = [this](int) -> rt::Task<void> { (void)co_await sync_task(owner_); };
  }

  ServerEnv env() { return ServerEnv{owner_, clock_}; }
  ServerEnv env_of(std::shared_ptr<matrix::Client> client) { return ServerEnv{std::move(client), clock_}; }

  static rt::Task<Result<std::string>> sync_task(std::shared_ptr<matrix::Client> client) {
    co_return co_await client->sync_context()->sync_once(*client, {.timeout = {}});
  }
  void sync(const std::shared_ptr<matrix::Client>& client) {
    auto synced = accounts_.run(sync_task(client));
    ASSERT_TRUE(synced) << synced.error().chain_text();
  }
  template <class T>
  T run(rt::Task<T> task) {
    return accounts_.run(std::move(task));
  }

  // The homeserver's current content of a state event; null when it has none.
  json state(const std::string& room, const std::string& type, const std::string& key = "") {
    return server_.with_world([&](homeserver::World& world) -> json {
      const json* event = world.state_event(room, type, key);
      return event ? (*event)["content"] : json();
    });
  }
  std::string membership(const std::string& room, const std::string& user) {
    const json member = state(room, "m.room.member", user);
    return member.is_object() ? member.value("membership", "") : "";
  }
  // Requests sent so far whose line contains `needle`.
  std::size_t requests(std::string_view needle) {
    std::size_t count = 0;
    for (const auto& line : server_.request_log()) {
      count += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return count;
  }
  // A space of the owner with bob and carol joined; bob at `bob_level`.
  std::string make_space(std::int64_t bob_level = 0, const std::string& version = "10") {
    json body = {{"name", "Guild"}, {"creation_content", {{"type", "m.space"}}}, {"room_version", version}};
    auto space = run(owner_->create_room(body));
    EXPECT_TRUE(space);
    join(*space, bob_);
    join(*space, carol_);
    if (bob_level != 0) {
      auto levels = run(owner_->get_state(*space, "m.room.power_levels", ""));
      json content = levels && *levels ? **levels : json::object();
      content["users"][bob_id()] = bob_level;
      EXPECT_TRUE(run(owner_->send_state(*space, "m.room.power_levels", "", content)));
    }
    sync(owner_);
    return *space;
  }
  void join(const std::string& room, const std::shared_ptr<matrix::Client>& who) {
    EXPECT_TRUE(run(owner_->invite(room, *who->user_id())));
    auto joined = run(who->join(room));
    EXPECT_TRUE(joined) << joined.error().chain_text();
    sync(who);
  }
  std::string bob_id() const { return *bob_->user_id(); }
  std::string carol_id() const { return *carol_->user_id(); }

  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::shared_ptr<matrix::Client> owner_ = accounts_.signed_in("owner");
  std::shared_ptr<matrix::Client> bob_ = accounts_.signed_in("bob");
  std::shared_ptr<matrix::Client> carol_ = accounts_.signed_in("carol");
  rooms::testing::StepClock clock_;
};

}  // namespace brelk::servers::testing
