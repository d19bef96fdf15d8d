/*
 * Runs server creation against a test homeserver and reads the resulting room state back from it.
 * One large template exercises trimming, limits, roles, categories, order and closing together;
 * smaller cases cover the default template and a refused space. The fixture's helpers turn the
 * space's child events into a sorted list and find rooms in it by name, since room ids are not
 * known beforehand.
 */
#include "core/servers/server_create.h"

#include "base/text/json_read.h"
#include "core/rooms/order_keys.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using records::TemplateCategory;
using records::TemplateChannel;
using records::TemplateRole;
using testing::json;

// Adds lookups over the space's children to the shared test world; both read the homeserver's
// state, not the client's local store.
class ServerCreation : public testing::ServerWorld {
 protected:
  // The space's children with their order texts, in order.
  std::vector<std::pair<std::string, std::string>> children(const std::string& space) {
    auto all = run(owner_->get_all_state(space));
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& event : all.value_or(json::array())) {
      // In Matrix a child event without `via` does not count as a child, so such events are left
      // out.
      if (event.value("type", "") == "m.space.child" && event["content"].contains("via")) {
        found.emplace_back(event["state_key"], json_read::text_at(event, "content", "order"));
      }
    }
    // Sorts by the order text alone, which is what lets a test compare positions.
    std::ranges::sort(found, {}, [](const auto& pair) { return pair.second; });
    return found;
  }
  // Asks for each room's name in turn and returns the first match, or an empty string when there
  // is none.
  std::string named(const std::vector<std::pair<std::string, std::string>>& rooms, const std::string& name) {
    for (const auto& [room, order] : rooms) {
      if (state(room, "m.room.name")["name"] == name) {
        return room;
      }
    }
    return "";
  }
};

TEST(ChooseTemplate, WithoutChannelsTheDefaultTwoAreMadeAndTheRestIgnored) {
  // The one category has a name but no channels, so the default template replaces it, and the
  // role, the topic and the closed flag passed along must vanish as well.
  const auto chosen =
      choose_template(true, {TemplateCategory{.name = "x"}}, {{"Mod", "", 40}}, "topic", true);
  ASSERT_EQ(chosen.categories.size(), 1u);
  EXPECT_EQ(chosen.categories[0].channels[0].name, "общий");
  EXPECT_EQ(chosen.categories[0].channels[1].name, "Голосовой");
  EXPECT_TRUE(chosen.categories[0].channels[1].voice);
  EXPECT_TRUE(chosen.roles.empty());
  EXPECT_FALSE(chosen.closed);
  EXPECT_EQ(default_template(false).categories[0].channels[0].name, "general");
}

TEST_F(ServerCreation, ATemplateBecomesAServer) {
  ServerTemplate server;
  // Each entry aims at one rule: a padded name, a topic of 350 characters, a blank channel name to
  // skip, a category with a blank name, and a voice channel with both a read-only flag and a limit
  // above 99.
  server.categories = {
      TemplateCategory{
          .name = "Text",
          .channels = {TemplateChannel{.name = " welcome ",
                                       .topic = std::string(350, 't'),
                                       .first_post = " Hello ",
                                       .pin = true},
                       TemplateChannel{.name = "news", .read_only = true}, TemplateChannel{.name = "  "}}},
      TemplateCategory{.name = " ", .channels = {TemplateChannel{.name = "staff", .is_private = true}}},
      TemplateCategory{
          .name = "Voice",
          .channels = {TemplateChannel{.name = "Lounge", .voice = true, .read_only = true, .limit = 120}}}};
  // Four roles go in and two are expected back: those at level 0 and 50 are left out, while 20 and
  // 70 stay. The surviving ids r1 and r3 follow the zero-based places in this list.
  server.roles = {{"Zero", "", 0}, {"Helper", "#4fa3ff", 20}, {"Mod", "", 50}, {" Elder ", "", 70}};
  server.topic = " A guild ";
  server.closed = true;
  auto space = run(create_server_space(env(), " Guild ", std::move(server)));
  ASSERT_TRUE(space) << space.error().chain_text();

  EXPECT_EQ(state(*space, "m.room.create")["type"], "m.space");
  EXPECT_EQ(state(*space, "m.room.topic")["topic"], "A guild");
  EXPECT_EQ(state(*space, "m.room.join_rules")["join_rule"], "knock");
  // The space is created with invite at 0; 50 shows that the closing step ran.
  EXPECT_EQ(state(*space, "m.room.power_levels")["invite"], 50);
  const json roles = state(*space, "org.zorv.brelk.roles")["list"];
  ASSERT_EQ(roles.size(), 2u);
  EXPECT_EQ(roles[0]["id"], "r1");
  EXPECT_EQ(roles[1]["id"], "r3");
  EXPECT_EQ(roles[1]["name"], "Elder");

  const auto rooms = children(*space);
  // Five channels are listed and the blank one is skipped, which leaves four.
  ASSERT_EQ(rooms.size(), 4u);
  for (const auto& [room, order] : rooms) {
    // Four channels reach the threshold of three, so each must carry a valid order key.
    EXPECT_TRUE(rooms::is_order_key(order)) << order;
  }
  const std::string welcome = named(rooms, "welcome");
  const std::string news = named(rooms, "news");
  const std::string staff = named(rooms, "staff");
  const std::string lounge = named(rooms, "Lounge");
  EXPECT_EQ(rooms[0].first, welcome);
  EXPECT_EQ(rooms[3].first, lounge);
  // The category with the blank name takes t1 but is not stored, so the list jumps from t0 to t2
  // and the staff room is missing from `of`.
  EXPECT_EQ(state(*space, "org.zorv.brelk.categories"),
            (json{{"list", {{{"id", "t0"}, {"name", "Text"}}, {{"id", "t2"}, {"name", "Voice"}}}},
                  {"of", {{welcome, "t0"}, {news, "t0"}, {lounge, "t2"}}}}));
  // The 350 characters are cut to 300.
  EXPECT_EQ(state(welcome, "m.room.topic")["topic"], std::string(300, 't'));
  const json pinned = state(welcome, "m.room.pinned_events")["pinned"];
  // A single pinned event shows that the first post was sent and its id then pinned.
  ASSERT_EQ(pinned.size(), 1u);
  // Read-only on a text channel shows as a level of 50 for sending events.
  EXPECT_EQ(state(news, "m.room.power_levels")["events_default"], 50);
  EXPECT_EQ(state(staff, "m.room.power_levels")["invite"], 50);
  EXPECT_EQ(state(welcome, "m.room.power_levels")["invite"], 50);  // closed
  EXPECT_EQ(state(lounge, "m.room.create")["type"], "org.zorv.brelk.voice");
  // The limit of 120 is lowered to 99.
  EXPECT_EQ(state(lounge, "org.zorv.brelk.voice_limit")["limit"], 99);
  // The template marks this voice channel read-only, and 0 shows that the flag was ignored.
  EXPECT_EQ(state(lounge, "m.room.power_levels")["events_default"], 0);
}

TEST_F(ServerCreation, TheDefaultTemplateMakesATextAndAVoiceChannel) {
  auto space = run(create_server_space(env(), "Guild", default_template(false)));
  ASSERT_TRUE(space) << space.error().chain_text();
  const auto rooms = children(*space);
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_FALSE(named(rooms, "general").empty());
  // The room type is what tells the voice channel from the text one.
  EXPECT_EQ(state(named(rooms, "Voice"), "m.room.create")["type"], "org.zorv.brelk.voice");
}

TEST_F(ServerCreation, ARefusedSpaceFailsTheWhole) {
  // The homeserver answers the create request with 403, so creation stops before any channel or
  // role is tried.
  server_.add_fault({.kind = homeserver::Fault::Kind::status,
                     .path_contains = "/createRoom",
                     .status = 403,
                     .errcode = "M_FORBIDDEN"});
  auto space = run(create_server_space(env(), "Guild", default_template(false)));
  ASSERT_FALSE(space);
  // The prefix is the context added around the homeserver's error.
  EXPECT_TRUE(space.error().chain_text().starts_with("create space: ")) << space.error().chain_text();
}

}  // namespace
}  // namespace brelk::servers
