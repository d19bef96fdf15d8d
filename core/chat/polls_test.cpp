/*
 * Covers polls from raw JSON to the votes on them. The first tests call the pure functions and pin
 * the cutting, the markers, the check and the message content. The fixture tests then run the
 * commands against a test homeserver and look at the results through bob's client, so they see
 * what another member of the room would receive.
 */
#include "core/chat/polls.h"

#include "core/chat/reactions.h"
#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST(PollAnswerTexts, StringsAreCutAndOtherValuesAreEmpty) {
  // The letter takes two bytes in UTF-8, so a cut by bytes would show: 150 letters are 300 bytes,
  // and the 100 that are kept are 200.
  const std::string long_answer = repeat("ы", 150);
  EXPECT_EQ(poll_answer_texts(json::array({1, "short", nullptr, long_answer}), 10),
            (std::vector<std::string>{"", "short", "", repeat("ы", 100)}));
  json twelve = json::array();
  for (int i = 0; i < 12; ++i) {
    twelve.push_back(std::to_string(i));
  }
  EXPECT_EQ(poll_answer_texts(twelve, 10).size(), 10u);
  EXPECT_TRUE(poll_answer_texts(json("not a list"), 10).empty());
}

TEST(PollAnswerLines, KeycapsThenTen) {
  EXPECT_EQ(poll_answer_lines({"yes", "no"}, 0),
            (std::vector<std::string>{"1\uFE0F\u20E3 yes", "2\uFE0F\u20E3 no"}));
  // Label 9 is the last valid one; it yields the keycap ten, which is a single symbol and not a
  // digit with a keycap sign.
  EXPECT_EQ(poll_answer_lines({"last"}, 9), std::vector<std::string>{"\U0001F51F last"});
}

TEST(NormalisePoll, FollowsTheLimitsAndTypes) {
  struct Case {
    json poll;
    Poll normal;
    bool good;
  };
  // Each of these symbols is one scalar value but four bytes, so exactly one of the 301 must go.
  const std::string q301 = repeat("🙂", 301);
  // `good` is the verdict on the normalised poll, not on the input. In the last case the real text
  // starts after 300 spaces, so the cut removes it and leaves a blank question, which fails. A
  // "multi" given as the text "true" reads as false, and the answer 2 becomes empty yet still
  // counts towards the two that are needed.
  for (const auto& [poll, normal, good] : {
           Case{{{"q", "Lunch?"}, {"a", {"pizza", "soup"}}, {"multi", true}, {"x", 1}},
                {"Lunch?", {"pizza", "soup"}, true},
                true},
           Case{{{"q", "Lunch?"}, {"a", {"pizza"}}}, {"Lunch?", {"pizza"}, false}, false},
           Case{{{"q", "   "}, {"a", {"a", "b"}}}, {"   ", {"a", "b"}, false}, false},
           Case{{{"q", "Lunch?"}}, {"Lunch?", {}, false}, false},
           Case{nullptr, {}, false},
           Case{json::array({"q"}), {}, false},
           Case{{{"q", "Q"}, {"a", {"one", 2}}, {"multi", "true"}}, {"Q", {"one", ""}, false}, true},
           Case{{{"q", q301}, {"a", {"a", "b"}}}, {repeat("🙂", 300), {"a", "b"}, false}, true},
           Case{{{"q", repeat(" ", 300) + "text after"}, {"a", {"a", "b"}}},
                {repeat(" ", 300), {"a", "b"}},
                false},
       }) {
    EXPECT_EQ(normalise_poll(poll), normal) << poll.dump();
    EXPECT_EQ(check_poll(normalise_poll(poll)).has_value(), good) << poll.dump();
  }
}

TEST(PollContent, CarriesTheBlockAndANumberedFallback) {
  json answers = json::array();
  for (int i = 1; i <= 12; ++i) {
    answers.push_back("a" + std::to_string(i));
  }
  // Twelve answers go in and ten survive, so the body has to end with a10 under the last marker.
  const json content = poll_content(normalise_poll({{"q", "Pick"}, {"a", answers}}));
  EXPECT_EQ(content["msgtype"], "m.text");
  EXPECT_EQ(content["m.mentions"], json::object());
  EXPECT_EQ(content["org.zorv.poll"]["a"].size(), 10u);
  EXPECT_EQ(content["org.zorv.poll"]["multi"], false);
  const std::string body = content["body"];
  EXPECT_TRUE(body.starts_with("\U0001F4CA Pick\n1\uFE0F\u20E3 a1\n"));
  EXPECT_TRUE(body.ends_with("\n\U0001F51F a10"));
  EXPECT_FALSE(content.contains("formatted_body"));
  EXPECT_FALSE(content.contains("m.relates_to"));

  const json empty_answer = poll_content(normalise_poll({{"q", "Q"}, {"a", {"x", 5}}}));
  // The number 5 becomes an empty answer but keeps its own line, which is why the body ends with
  // the marker and a space.
  EXPECT_TRUE(empty_answer["body"].get<std::string>().ends_with("\n2\uFE0F\u20E3 "));
}

class PollTest : public testing::ChatWorld {};

TEST_F(PollTest, SendChecksThePollBeforeTheRoomThenPublishes) {
  // Both the poll and the room are wrong here; getting "bad poll" proves that the poll is checked
  // first.
  auto bad = run(send_poll_command(env_, "!unknown:localhost", json{{"q", "Q"}, {"a", {"one"}}}));
  EXPECT_EQ(bad.error().message(), "bad poll");
  auto unknown = run(send_poll_command(env_, "!unknown:localhost", json{{"q", "Q"}, {"a", {"a", "b"}}}));
  EXPECT_EQ(unknown.error().message(), "unknown room !unknown:localhost");
  // The room id is parsed before the poll is checked, so the sigil error wins over the empty poll.
  EXPECT_EQ(run(send_poll_command(env_, "general", json{})).error().message(),
            "leading sigil is incorrect or missing");
  // None of the three failures may have pushed an update.
  EXPECT_EQ(updates_->count(), 0);

  ASSERT_TRUE(run(send_poll_command(env_, room_, json{{"q", "Lunch?"}, {"a", {"pizza", "soup"}}})));
  EXPECT_EQ(updates_->count(), 1);
  EXPECT_EQ(timeline_bodies(*bob_),
            std::vector<std::string>{"\U0001F4CA Lunch?\n1\uFE0F\u20E3 pizza\n2\uFE0F\u20E3 soup"});

  // With the client gone the same room and a good poll must fail at the session check.
  with_state([](state::AppState& state) {
    state.client.reset();
    return 0;
  });
  EXPECT_EQ(run(send_poll_command(env_, room_, json{{"q", "Q"}, {"a", {"a", "b"}}})).error().message(),
            "not logged in");
}

TEST_F(PollTest, VotedByBothAndADoubleClickCountsOnce) {
  ASSERT_TRUE(run(send_poll_command(env_, room_, json{{"q", "Lunch?"}, {"a", {"pizza", "soup"}}})));
  auto page = run(bob_->messages(room_, std::nullopt, "b", 10));
  ASSERT_TRUE(page);
  std::string poll_id;
  for (const auto& event : (*page)["chunk"]) {
    if (event["type"] == "m.room.message") {
      poll_id = event["event_id"];
    }
  }
  ASSERT_FALSE(poll_id.empty());
  // A vote is an ordinary reaction whose key is the answer's marker, here that of the first
  // answer.
  const std::string pizza = poll_marker(0);
  // Alice clicks twice before the first vote is answered; bob votes from his own client.
  server_.add_fault(homeserver::Fault{
      .kind = homeserver::Fault::Kind::latency, .path_contains = "/send/m.reaction/", .latency = 300ms});
  // The delay keeps the first toggle waiting while the second starts. A second toggle that ran
  // after the first had finished would redact the vote, and the final count would be 1 instead of
  // 2.
  auto first =
      boost::asio::co_spawn(pool_, toggle_reaction(env_, room_, poll_id, pizza), boost::asio::use_future);
  auto second =
      boost::asio::co_spawn(pool_, toggle_reaction(env_, room_, poll_id, pizza), boost::asio::use_future);
  ASSERT_TRUE(first.get());
  // The click that sends nothing still reports success.
  ASSERT_TRUE(second.get());
  json vote = {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", poll_id}, {"key", pizza}}}};
  ASSERT_TRUE(run(bob_->send_event(room_, "m.reaction", vote)));

  // The set shows who voted and the counter shows how often. A vote sent twice by alice would
  // leave the set at two names but raise the counter to 3.
  std::set<std::string> voters;
  int votes = 0;
  auto after = run(bob_->messages(room_, std::nullopt, "b", 20));
  for (const auto& event : (*after)["chunk"]) {
    if (event["type"] == "m.reaction" && event["content"]["m.relates_to"]["key"] == pizza) {
      voters.insert(event["sender"].get<std::string>());
      ++votes;
    }
  }
  EXPECT_EQ(voters, (std::set<std::string>{"@alice:localhost", "@bob:localhost"}));
  EXPECT_EQ(votes, 2);
}

}  // namespace
}  // namespace brelk::chat
