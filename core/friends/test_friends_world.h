/*
 * The fixture ties one homeserver, one clock and three people together: operations run through
 * `env`, `sync` brings server changes into a person's local store, and `state`, `membership` and
 * `direct_map` read the server directly. A test that checks a local view has to sync first, while
 * one that checks server state need not.
 */
#pragma once

// Test support: three signed-in users of the homeserver double (alice, bob, carol), each with the
// operations' environment over its own local store, on a stepping clock that syncs everyone before each
// wait, and readers of the homeserver's own state.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/friends/friends_env.h"
#include "core/rooms/test_step_clock.h"
#include "core/snapshot/store_account.h"
#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::friends::testing {

using nlohmann::json;

// Each person has their own `DirectRooms`, as separate devices would, so nothing about `m.direct`
// is shared between them except through the server.
struct Person {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<snapshot::AccountSource> account;
  DirectRooms direct;
};

class FriendsWorld : public ::testing::Test {
 protected:
  FriendsWorld() {
    // Code that polls the local store would wait in vain on a clock that merely steps, since
    // nothing syncs in the background. Syncing before each wait lets a join show up at the next
    // check.
    clock_.before_wait = [this](int) -> rt::Task<void> {
      for (Person* person : {&alice_, &bob_, &carol_}) {
        (void)co_await sync_task(person->client);
      }
    };
  }

  // The environment refers to `clock_` and to the person's `direct`, so it must not outlive the
  // fixture or that person.
  FriendsEnv env(Person& person) { return FriendsEnv{person.client, person.account, clock_, person.direct}; }
  static std::string id(const Person& person) { return *person.client->user_id(); }

  Person person(const std::string& name) {
    auto client = accounts_.signed_in(name);
    // The account reads the same stores the client's sync writes to, which is why a sync is enough
    // to refresh what the operations see.
    auto account = std::make_shared<snapshot::SnapshotAccount>(
        client, client->sync_context()->shared_stores(), *client->user_id());
    return Person{client, std::move(account), {}};
  }
  static rt::Task<Result<std::string>> sync_task(std::shared_ptr<matrix::Client> client) {
    co_return co_await client->sync_context()->sync_once(*client, {.timeout = {}});
  }
  // A failed ASSERT returns from this function alone, so `sync_all` goes on with the next person
  // and the test itself continues.
  void sync(const Person& who) {
    auto synced = accounts_.run(sync_task(who.client));
    ASSERT_TRUE(synced) << synced.error().chain_text();
  }
  void sync_all() {
    for (const Person* who : {&alice_, &bob_, &carol_}) {
      sync(*who);
    }
  }
  template <class T>
  T run(rt::Task<T> task) {
    return accounts_.run(std::move(task));
  }

  // The homeserver's current content of a state event; null when it has none.
  json state(const std::string& room, const std::string& type, const std::string& key = "") {
    // The content is copied out inside the callback, so no pointer into the server's world escapes
    // it.
    return server_.with_world([&](homeserver::World& world) -> json {
      const json* event = world.state_event(room, type, key);
      return event ? (*event)["content"] : json();
    });
  }
  std::string membership(const std::string& room, const Person& who) {
    const json member = state(room, "m.room.member", id(who));
    return member.is_object() ? member.value("membership", "") : "";
  }
  json direct_map(const Person& who) {
    auto map = run(who.client->account_data("m.direct"));
    EXPECT_TRUE(map);
    return map && *map ? **map : json();
  }
  std::size_t requests(std::string_view needle) {
    std::size_t count = 0;
    // Counts over the whole log since the server started, not since the last call, so a test
    // compares totals.
    for (const auto& line : server_.request_log()) {
      count += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return count;
  }

  // The order of these members matters: `accounts_` is built on `server_`, and `person` uses
  // `accounts_` to sign each user in. Members are destroyed in reverse, so the people go before
  // the server they talk to.
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  rooms::testing::StepClock clock_;
  Person alice_ = person("alice");
  Person bob_ = person("bob");
  Person carol_ = person("carol");
};

}  // namespace brelk::friends::testing
