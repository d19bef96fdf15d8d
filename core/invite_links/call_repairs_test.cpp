// The session-start repairs of call state against the homeserver double.

#include "core/invite_links/call_repairs.h"

#include <gtest/gtest.h>

#include "core/rooms/call_members.h"
#include "core/servers/test_server_world.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

const std::string kCallMember{rooms::kCallMemberType};

class CallRepairs : public servers::testing::ServerWorld {
 protected:
  // A room of `creator` with `other` joined; `kind` marks a direct-message kind in its create event.
  std::string room(const std::shared_ptr<matrix::Client>& creator, const std::string& kind,
                   const std::shared_ptr<matrix::Client>& other, json levels_override = json::object()) {
    json body = {{"name", "room " + kind}};
    if (!kind.empty()) {
      body["creation_content"] = {{"org.zorv.brelk.dm", kind}};
    }
    if (!levels_override.empty()) {
      body["power_level_content_override"] = std::move(levels_override);
    }
    auto made = run(creator->create_room(body));
    EXPECT_TRUE(made);
    EXPECT_TRUE(run(creator->invite(*made, *other->user_id())));
    EXPECT_TRUE(run(other->join(*made)));
    return *made;
  }
  json call_levels(const std::string& room_id) {
    const json events = state(room_id, "m.room.power_levels")["events"];
    return events.contains(kCallMember) ? events[kCallMember] : json();
  }
  std::string own_key() {
    const auto session = owner_->session();
    return rooms::call_member_state_key(session->user_id, session->device_id);
  }
  void join_call(const std::string& room_id, json content) {
    ASSERT_TRUE(run(owner_->send_state(room_id, kCallMember, own_key(), std::move(content))));
  }
};

TEST_F(CallRepairs, DirectRoomsWhoseLevelsTheUserMayChangeLetEveryMemberJoinCalls) {
  const std::string chat = room(owner_, "chat", bob_);
  const std::string group = room(owner_, "group", bob_);
  const std::string named = room(owner_, "friend", bob_, {{"events", {{kCallMember, 50}}}});
  const std::string plain = room(owner_, "", bob_);
  const std::string others = room(bob_, "chat", owner_);
  const std::string space = make_space();
  sync(owner_);

  run(allow_dm_calls(env()));

  EXPECT_EQ(call_levels(chat), 0);
  EXPECT_EQ(call_levels(group), 0);
  // The other levels stay as they were.
  EXPECT_EQ(state(chat, "m.room.power_levels")["events"]["m.room.name"], 50);
  // Levels that already name call memberships, rooms of no direct kind, rooms whose levels the user may
  // not change and spaces are left alone.
  EXPECT_EQ(call_levels(named), 50);
  EXPECT_EQ(call_levels(plain), json());
  EXPECT_EQ(call_levels(others), json());
  EXPECT_EQ(call_levels(space), json());
}

TEST_F(CallRepairs, OwnCallMembershipsEndEverywhereButTheCurrentCall) {
  const std::string current = room(owner_, "chat", bob_);
  const std::string stale = room(owner_, "", bob_);
  const std::string ended = room(owner_, "", carol_);
  const std::string space = make_space();
  const json in_call = {
      {"application", "m.call"}, {"call_id", ""}, {"device_id", owner_->session()->device_id}};
  join_call(current, in_call);
  join_call(stale, in_call);
  join_call(space, in_call);
  join_call(ended, json::object());
  sync(owner_);
  const std::size_t writes = requests("PUT /_matrix/client/v3/rooms/");

  run(clear_stale_call_members(env(), current));

  EXPECT_EQ(state(current, kCallMember, own_key()), in_call);
  EXPECT_EQ(state(stale, kCallMember, own_key()), json::object());
  EXPECT_EQ(state(space, kCallMember, own_key()), in_call);
  // One write, the stale room's: an emptied membership is not written again.
  EXPECT_EQ(requests("PUT /_matrix/client/v3/rooms/"), writes + 1);

  // Without a call, the current room's membership goes too.
  sync(owner_);
  run(clear_stale_call_members(env(), std::nullopt));
  EXPECT_EQ(state(current, kCallMember, own_key()), json::object());
}

}  // namespace
}  // namespace brelk::invite_links
