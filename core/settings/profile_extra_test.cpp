/*
 * Tests the reading rules on literal profiles, then the write path against the test homeserver.
 * The fixture runs each coroutine to its end and looks at two things: the profile as read back,
 * and the number of profile writes in the server's request log. The log is what shows that a
 * refused change sent nothing, since the profile alone could not tell that from a write undone
 * later.
 */
#include "core/settings/profile_extra.h"

#include <gtest/gtest.h>

#include "core/settings/settings_fixture.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

TEST(ProfileExtraReading, KeepsOnlyValuesOfTheirForm) {
  struct Case {
    json profile;
    std::string expected;  // the record as text
  };
  // Compared as text, so the key order and the spacing must be just what write_text gives.
  const std::string empty =
      R"({"about":"","status":"","banner":"","accent":"","nameColor":"","joinSound":"","nameStyle":""})";
  // The second case holds near misses: a four-character color, a seven-character one without '#',
  // a URI of 6 + 294 = 300 characters, one over the longest allowed, and a gradient with a
  // trailing colon. The later ones cover an unknown gradient word, a number where text belongs, an
  // error body and JSON that is no object.
  const Case cases[] = {
      {json{{"org.zorv.accent", "#ABCDEF"},
            {"org.zorv.banner", "mxc://"},
            {"org.zorv.name_style", "shine:#fff000:#000fff"}},
       R"({"about":"","status":"","banner":"mxc://","accent":"#ABCDEF","nameColor":"","joinSound":"","nameStyle":"shine:#fff000:#000fff"})"},
      {json{{"org.zorv.accent", "#abc"},
            {"org.zorv.name_color", "abcdef1"},
            {"org.zorv.banner", "mxc:/x"},
            {"org.zorv.join_sound", "mxc://" + std::string(294, 'a')},
            {"org.zorv.name_style", "grad:#fff000:#000fff:"}},
       empty},
      {json{{"org.zorv.name_style", "glow:#fff000:#000fff"}, {"org.zorv.accent", 5}}, empty},
      {json{{"errcode", "M_UNKNOWN"}, {"error", "boom"}}, empty},
      {json("garbage"), empty},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(records::write_text(profile_extra_from(c.profile)), c.expected) << c.profile.dump();
  }
  // Too long a text is shortened, not dropped.
  std::string about(2000, 'x');
  EXPECT_EQ(profile_extra_from(json{{"org.zorv.about", about}}).about.size(), 1500u);
}

class ProfileExtraTest : public testing::SignedInAlice {
 protected:
  ProfileExtra mine() { return run(read_profile_extra(*alice_, "@alice:localhost")).value(); }
  // Goes by the text of the log lines, so the GETs that mine() causes are not counted. Each
  // condition is a bool and adds 0 or 1.
  std::size_t profile_writes() {
    std::size_t n = 0;
    for (const auto& line : server_.request_log()) {
      n += line.find("/profile/") != std::string::npos &&
           (line.find("PUT") != std::string::npos || line.find("DELETE") != std::string::npos);
    }
    return n;
  }
};

TEST_F(ProfileExtraTest, ABadValueAnywhereWritesNothing) {
  // Several entries put a good value ahead of the bad one in write order, such as about before
  // accent. Checking and writing field by field would send the good one before the refusal.
  const std::vector<ProfileExtraChange> refused = {
      {.about = std::string(1600, 'a'), .accent = "red"},
      {.name_style = "grad:#fff000"},
      {.about = "hi", .status = "busy", .name_style = "glow:#fff000:#000fff"},
      {.status = "busy", .banner = "https://hs/banner"},
      {.about = "hi", .join_sound = "mxc:/x"},
      {.accent = "#abc", .name_color = "#00ff00"},
  };
  for (const auto& change : refused) {
    const auto before = profile_writes();
    auto written = run(write_profile_extra(*alice_, change));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "bad value");
    EXPECT_EQ(profile_writes(), before);
  }
  // After all the refusals the profile still reads as an empty record.
  EXPECT_EQ(records::write_text(mine()), records::write_text(ProfileExtra{}));

  // A change with no field given succeeds without sending a request.
  const auto before = profile_writes();
  EXPECT_TRUE(run(write_profile_extra(*alice_, {})));
  EXPECT_EQ(profile_writes(), before);
  ASSERT_TRUE(run(write_profile_extra(*alice_, {.about = std::string(1600, 'a'), .accent = "#ABCDEF"})));
  EXPECT_EQ(mine().about, std::string(1500, 'a'));
  EXPECT_EQ(mine().accent, "#ABCDEF");
}

TEST_F(ProfileExtraTest, AnEmptyValueRemovesTheFieldEvenWhenItWasNeverSet) {
  ASSERT_TRUE(run(write_profile_extra(*alice_, {.banner = "mxc://hs/banner", .name_color = "#00ff00"})));
  EXPECT_EQ(mine().banner, "mxc://hs/banner");
  // The banner was set and the join sound never was; both removals must succeed, and name_color,
  // left out of the change, must keep its value.
  ASSERT_TRUE(run(write_profile_extra(*alice_, {.banner = "", .join_sound = ""})));
  EXPECT_EQ(mine().banner, "");
  EXPECT_EQ(mine().name_color, "#00ff00");
  // A user the test never set up reads as an empty record, not as an error.
  EXPECT_EQ(records::write_text(run(read_profile_extra(*alice_, "@nobody:localhost")).value()),
            records::write_text(ProfileExtra{}));
}

}  // namespace
}  // namespace brelk::settings
