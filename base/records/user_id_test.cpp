#include "base/records/user_id.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

TEST(UserId, AcceptsTheGrammarsFormsAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"@alice:example.org", true},
      {"@alice:example.org:8448", true},
      {"@a.b-c_=/+:127.0.0.1", true},
      {"@alice:[::1]:8008", true},
      {"@Алиса:example.org", false},  // outside printable ASCII
      {"@al ice:example.org", false},
      {"alice:example.org", false},
      {"@alice", false},
      {"@:example.org", false},
      {"@alice:", false},
      {"@alice:exa mple.org", false},
      {"@alice:example.org:port", false},
      {"@alice:[::1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserId::parse(c.text).has_value(), c.valid) << c.text;
  }
  EXPECT_FALSE(UserId::parse("@" + std::string(250, 'a') + ":hs.org"));
  auto id = UserId::parse("@bob:hs.example:8448").value();
  EXPECT_EQ(id.localpart(), "bob");
  EXPECT_EQ(id.server_name(), "hs.example:8448");
}

}  // namespace
}  // namespace brelk::records
