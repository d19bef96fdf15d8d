/*
 * Tests the rights calculation with a table of power level contents, then the command around it
 * with a signed-in user. The table varies one fallback or limit at a time, and the fixture test
 * covers which situations are errors and which are simply no rights. Results are compared as whole
 * records, so a right granted by mistake fails as surely as one withheld.
 */
#include "core/chat/room_perms.h"

#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

TEST(PermsFromLevels, EachRightByItsOwnLevel) {
  struct Case {
    const char* what;
    json content;
    std::vector<std::string> creators;
    RoomPerms perms;
  };
  const std::string me = "@me:hs";
  // The element type of a braced list in a range-for is deduced, so every entry has to be spelled
  // as Case. The rights are listed as pin, redact, room mention.
  for (const auto& [what, content, creators, perms] : {
           // Level 0 meets the redaction event's default of 0 but not the "redact" default of 50,
           // and pin and room mention also need 50.
           Case{"defaults at level 0", json::object(), {}, {false, false, false}},
           Case{"moderator by default levels", {{"users", {{me, 50}}}}, {}, {true, true, true}},
           Case{"exactly the pin level",
                {{"users", {{me, 20}}}, {"events", {{"m.room.pinned_events", 20}}}},
                {},
                {true, false, false}},
           Case{"pin falls back to state_default",
                {{"users_default", 10}, {"state_default", 10}},
                {},
                {true, false, false}},
           Case{"above the redaction event level, below redact",
                {{"users", {{me, 40}}}, {"events", {{"m.room.redaction", 30}}}, {"redact", 45}},
                {},
                {false, false, false}},
           Case{"above redact, below the redaction event level",
                {{"users", {{me, 40}}}, {"events", {{"m.room.redaction", 45}}}, {"redact", 30}},
                {},
                {false, false, false}},
           Case{"redaction event level from events_default",
                {{"users", {{me, 40}}}, {"events_default", 40}, {"redact", 40}},
                {},
                {false, true, false}},
           Case{"room mention by notifications",
                {{"users", {{me, 5}}}, {"notifications", {{"room", 5}}}},
                {},
                {false, false, true}},
           Case{"numeric texts count", {{"users", {{me, "50"}}}}, {}, {true, true, true}},
           Case{"an outranking creator without an entry",
                {{"users", json::object()}},
                {"@x:hs", me},
                {true, true, true}},
       }) {
    EXPECT_EQ(perms_from_levels(content, me, creators), perms) << what;
  }
  // Fixes the field names and their order in the written JSON; the mixed values would reveal two
  // swapped fields.
  EXPECT_EQ(records::write_text(RoomPerms{true, false, true}),
            R"({"pin":true,"redact":false,"room_mention":true})");
}

class RoomPermsTest : public testing::ChatWorld {};

TEST_F(RoomPermsTest, UnknownRoomsAndMissingLevelsGiveNothingWhileBadIdsFail) {
  // An unknown room is a success with every right off, unlike the malformed id below.
  EXPECT_EQ(run(room_perms(env_, "!unknown:localhost")), RoomPerms{});
  EXPECT_EQ(run(room_perms(env_, room_)), RoomPerms{});  // no power levels held
  EXPECT_EQ(run(room_perms(env_, "nope")).error().message(), "leading sigil is incorrect or missing");
  // Alice's 100 is above the default limit of 50 for each right, so no other key is needed.
  rooms_->state[{room_, "m.room.power_levels", ""}] = {{"content", {{"users", {{"@alice:localhost", 100}}}}}};
  EXPECT_EQ(run(room_perms(env_, room_)), (RoomPerms{true, true, true}));
  with_state([](state::AppState& state) {
    state.client.reset();
    return 0;
  });
  EXPECT_EQ(run(room_perms(env_, room_)).error().message(), "not logged in");
}

}  // namespace
}  // namespace brelk::chat
