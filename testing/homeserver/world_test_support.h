/*
 * Lets a test sign in by name and send requests straight to the world's handler, with no network
 * between. SetUp registers the accounts, login trades a name for a token through an ordinary
 * password request, and the client it returns puts that token on its later requests. The fixture
 * owns the world and clients hold only a reference, so a client must not outlive its test.
 */
#pragma once

// A world with three users (alice, bob and eve, passwords "pw-<name>") and a client that speaks to it as
// the HTTP layer would, for the double's own tests.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/homeserver/world.h"

namespace brelk::homeserver::world_testing {

struct Answer {
  int status;
  json body;
};

// One signed-in user talking to the world as the HTTP layer would.
class Client {
 public:
  Client(World& world, std::string token) : world_(world), token_(std::move(token)) {}

  // `path` leaves out the common prefix: {"sync"} goes out as _matrix, client, v3, sync.
  Answer call(const std::string& method, std::vector<std::string> path, json body = json::object(),
              std::map<std::string, std::string> query = {}, const std::string& version = "v3") {
    Call request;
    request.method = method;
    request.path = {"_matrix", "client", version};
    request.path.insert(request.path.end(), path.begin(), path.end());
    request.body = std::move(body);
    request.query = std::move(query);
    // An empty token leaves the field unset, which is how login can call before it has one.
    if (!token_.empty())
      request.access_token = token_;
    auto reply = world_.handle(request, false);
    return {reply->status, reply->body};
  }

  std::string send_text(const std::string& room, const std::string& text) {
    // The counter gives each send of this client a new transaction id, t1 and then t2; another
    // login starts again at t1.
    return call("PUT", {"rooms", room, "send", "m.room.message", "t" + std::to_string(++txn_)},
                {{"msgtype", "m.text"}, {"body", text}})
        .body["event_id"];
  }

  json sync(std::optional<std::string> since = std::nullopt) {
    std::map<std::string, std::string> query;
    if (since)
      query["since"] = *since;
    return call("GET", {"sync"}, json::object(), query).body;
  }

 private:
  World& world_;
  std::string token_;
  int txn_ = 0;
};

class WorldTest : public ::testing::Test {
 protected:
  Client login(const std::string& name) {
    Client anonymous(world_, "");
    auto answer = anonymous.call("POST", {"login"},
                                 {{"type", "m.login.password"},
                                  {"identifier", {{"type", "m.id.user"}, {"user", name}}},
                                  {"password", "pw-" + name}});
    // EXPECT records a failure and goes on, so a reply without a token gives a client that calls
    // as the anonymous one does.
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return Client(world_, answer.body.value("access_token", ""));
  }

  void SetUp() override {
    // These passwords must follow the same pattern as the ones login sends.
    for (const char* name : {"alice", "bob", "eve"})
      world_.register_user(name, std::string("pw-") + name);
  }

  std::string create_room(Client& owner, json body = json::object()) {
    auto answer = owner.call("POST", {"createRoom"}, body);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body["room_id"];
  }

  World world_{"test.local"};
};

}  // namespace brelk::homeserver::world_testing
