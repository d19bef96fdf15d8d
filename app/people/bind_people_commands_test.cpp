/*
 * Runs the bound commands for three people on one test homeserver, each with a state and a command
 * table of their own. `call` finds, decodes and runs a command and then syncs everybody, so what
 * one program did is visible to the others before the next step. `answer` and `refusal` wrap it
 * for the two expected outcomes and give back JSON or the error text. The tests compare these with
 * the room state and memberships on the server and with what each program keeps locally.
 */
#include "app/people/bind_people_commands.h"

#include "core/friends/test_friends_world.h"
#include "core/state/test_session_host.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using friends::testing::Person;
using nlohmann::json;

// The voice leave as the people commands see it: counted, and the state out of voice.
class CountedExit final : public CallExit {
 public:
  explicit CountedExit(state::Brelk brelk) : brelk_(std::move(brelk)) {}
  rt::Task<Result<void>> leave_current_call() override {
    ++leaves;
    // Takes the state lock itself, so `group_leave` has to release its own before it calls this,
    // or the two would wait on each other.
    auto state = co_await brelk_->lock();
    state->voice_room.reset();
    co_return Result<void>();
  }
  int leaves = 0;

 private:
  state::Brelk brelk_;
};

// One signed-in program per person, each with its own command table over the same homeserver.
class PeopleCommands : public friends::testing::FriendsWorld {
 protected:
  struct Program {
    state::Brelk brelk = state::make_brelk();
    people::PeopleShared people;
    // `exit` is initialised from `brelk`, and members are initialised in the order they are
    // declared, so `brelk` has to stay above it.
    CountedExit exit{brelk};
    commands::CommandTable table;
  };

  void SetUp() override {
    for (auto [who, program] : {std::pair{&alice_, &a_}, std::pair{&bob_, &b_}, std::pair{&carol_, &c_}}) {
      auto state = program->brelk->try_lock();
      (*state)->client = who->client;
      (*state)->account = who->account;
      // Gives the lock back at once; the guard would otherwise last until the end of the loop
      // body.
      state.reset();
      // The publisher is one object for all three programs, so its count covers everybody's
      // commands, while `direct` belongs to the one person.
      ASSERT_TRUE(bind_people_commands(program->table, PeopleCommandDeps{.brelk = program->brelk,
                                                                         .publisher = neighbours_,
                                                                         .clock = clock_,
                                                                         .direct = who->direct,
                                                                         .people = program->people,
                                                                         .call_exit = program->exit}));
    }
  }
  Result<Answer> call(Program& program, std::string_view name, json payload) {
    // The entry is used without a check, so the name must be one that `bind_people_commands`
    // binds.
    const auto* entry = program.table.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    // An empty context is enough because the lambda in `bind_one` ignores it.
    auto answered = run(entry->task(commands::CallContext{}, *args));
    // Also runs after a refused command. Only arguments that fail to decode return earlier,
    // without a sync.
    sync_all();
    return answered;
  }
  json answer(Program& program, std::string_view name, json payload) {
    auto answered = call(program, name, std::move(payload));
    EXPECT_TRUE(answered) << name << ": " << answered.error().chain_text();
    // After an unexpected failure the caller gets the string "failed", so its comparison fails as
    // well and the test can go on.
    return answered ? std::get<json>(answered->value) : json("failed");
  }
  std::string refusal(Program& program, std::string_view name, json payload) {
    auto answered = call(program, name, std::move(payload));
    EXPECT_FALSE(answered) << name;
    // An unexpected success gives an empty text, which matches none of the expected messages.
    return answered ? "" : answered.error().chain_text();
  }

  state::testing::CountingNeighbours neighbours_;
  Program a_, b_, c_;
};

TEST_F(PeopleCommands, AFriendRequestIsSentAcceptedOpenedAndEnded) {
  const json added = answer(a_, "brelk_friend_add", {{"who", "bob"}});
  ASSERT_TRUE(added.is_object());
  EXPECT_EQ(added["userId"], id(bob_));
  const std::string room = added["roomId"];
  // Bob has not accepted yet, so the room exists but cannot be opened as a direct message.
  EXPECT_EQ(refusal(a_, "brelk_dm_open", {{"userId", id(bob_)}}), "friend request pending");
  // The accepting side names the room with the `voice:` prefix, which `room_of` has to take off.
  EXPECT_EQ(answer(b_, "brelk_friend_accept", {{"roomId", "voice:" + room}}), json());
  EXPECT_EQ(answer(a_, "brelk_dm_open", {{"userId", id(bob_)}}), room);
  EXPECT_EQ(answer(a_, "brelk_friend_remove", {{"userId", id(bob_)}}), json());
  EXPECT_FALSE(state(room, "org.zorv.brelk.friend", id(alice_))["friend"]);

  const std::string other = answer(a_, "brelk_friend_add", {{"who", "carol"}})["roomId"];
  EXPECT_EQ(answer(a_, "brelk_friend_cancel", {{"roomId", other}}), json());
  EXPECT_EQ(membership(other, carol_), "leave");
  EXPECT_EQ(refusal(c_, "brelk_friend_decline", {{"roomId", "bad"}}).empty(), false);
  EXPECT_EQ(refusal(a_, "brelk_friend_add", {{"who", "alice"}}), "cannot add yourself");
  // Six commands above succeed, each publishing once through `after_change`: two requests, the
  // acceptance, the opening, the removal and the cancel. The refusals add nothing, and the check
  // asks for at least five.
  EXPECT_GE(neighbours_.publishes, 5);
}

TEST_F(PeopleCommands, ASignedOutProgramAnswersNotLoggedIn) {
  (*a_.brelk->try_lock())->client.reset();
  // Only the client is taken away and the account stays, so this shows that one of the two missing
  // is enough.
  for (const auto& [name, payload] : std::vector<std::pair<std::string, json>>{
           {"brelk_friend_add", {{"who", "bob"}}},
           {"brelk_saved_room", json::object()},
           {"brelk_call", {{"roomId", "!r:x"}, {"action", "ring"}, {"video", false}}}}) {
    EXPECT_EQ(refusal(a_, name, payload), "not logged in") << name;
  }
}

TEST_F(PeopleCommands, NotesRoomLookUpAndDirectMessageByName) {
  const json notes = answer(a_, "brelk_saved_room", json::object());
  // Asking again finds the same notes room and does not create a second one.
  EXPECT_EQ(answer(a_, "brelk_saved_room", json::object()), notes);
  EXPECT_EQ(answer(a_, "brelk_user_lookup", {{"who", "carol"}}),
            (json{{"id", id(carol_)}, {"name", "carol"}}));
  const json room = answer(a_, "brelk_dm", {{"who", "bob"}});
  EXPECT_TRUE(room.is_string());
  // The same mistake reads differently in `brelk_friend_add`, which answers "cannot add yourself".
  EXPECT_EQ(refusal(a_, "brelk_dm", {{"who", "alice"}}), "that's you");
}

TEST_F(PeopleCommands, LeavingAGroupWhoseCallTheUserIsInLeavesTheCallFirst) {
  const json group = answer(a_, "brelk_group_create", {{"users", {"bob", "carol"}}, {"name", "Crew"}});
  ASSERT_TRUE(group.is_string());
  EXPECT_EQ(answer(a_, "brelk_group_rename", {{"roomId", group}, {"name", " Team "}}), json());
  // The name was sent as " Team ", so the surrounding spaces are trimmed on the way to the room.
  EXPECT_EQ(state(group, "m.room.name")["name"], "Team");
  EXPECT_EQ(answer(a_, "brelk_group_add", {{"roomId", group}, {"who", "bob"}}), id(bob_));

  (*a_.brelk->try_lock())->voice_room = group.get<std::string>();
  (*a_.brelk->try_lock())->messages[group.get<std::string>()];
  // The state holds the bare id in `voice_room` and as the key in `messages`. With the prefix left
  // on, the call would not be recognised and the messages would stay.
  EXPECT_EQ(answer(a_, "brelk_group_leave", {{"roomId", "voice:" + group.get<std::string>()}}), json());
  EXPECT_EQ(a_.exit.leaves, 1);
  EXPECT_EQ(membership(group, alice_), "leave");
  EXPECT_FALSE((*a_.brelk->try_lock())->messages.contains(group.get<std::string>()));

  // A null name is accepted when creating a group. Bob has no current call, so his exit must stay
  // unused.
  const json other = answer(b_, "brelk_group_create", {{"users", {"carol"}}, {"name", nullptr}});
  EXPECT_EQ(answer(b_, "brelk_group_leave", {{"roomId", other}}), json());
  EXPECT_EQ(b_.exit.leaves, 0) << "not in its call";
  EXPECT_EQ(refusal(a_, "brelk_group_create", {{"users", json::array()}}), "no members");
}

TEST_F(PeopleCommands, ACallRingsAnswersAndClosesItsId) {
  const std::string room = answer(a_, "brelk_friend_add", {{"who", "bob"}})["roomId"];
  answer(b_, "brelk_friend_accept", {{"roomId", room}});

  EXPECT_EQ(answer(a_, "brelk_call", {{"roomId", "voice:" + room}, {"action", "ring"}, {"video", true}}),
            json());
  const json ring = state(room, "org.zorv.brelk.call", id(alice_));
  EXPECT_EQ(ring["action"], "ring");
  EXPECT_EQ(ring["lifetime"], 45000);
  EXPECT_EQ(ring["video"], true);
  const std::string call_id = ring["call_id"];
  EXPECT_TRUE(call_id.starts_with("c"));
  // `copy()` gives a snapshot, so the checks on `current` still describe the ringing call after it
  // is cancelled.
  const auto current = a_.people.copy().call;
  ASSERT_TRUE(current);
  EXPECT_EQ(current->peer, id(bob_));
  EXPECT_FALSE(current->incoming);
  EXPECT_TRUE(current->video);

  EXPECT_EQ(answer(a_, "brelk_call", {{"roomId", room}, {"action", "cancel"}, {"video", true}}), json());
  const json cancel = state(room, "org.zorv.brelk.call", id(alice_));
  EXPECT_EQ(cancel["call_id"], call_id) << "the call keeps its id";
  // The request said `video: true` again, yet the cancel event carries no such field.
  EXPECT_FALSE(cancel.contains("video"));
  EXPECT_FALSE(a_.people.copy().call);
  // The closed call is gone as the current one, but its id is remembered among those already
  // handled.
  EXPECT_TRUE(a_.people.copy().handled_calls.contains(call_id));
}

}  // namespace
}  // namespace brelk::app
