/*
 * Runs joined_elsewhere over a table of member lists and expects true just for the same user on a
 * different device past the margin.
 */
#include "app/voice/voice_elsewhere.h"

#include <gtest/gtest.h>

namespace brelk::app {
namespace {

rooms::CallMember member(std::string user, std::string device, std::uint64_t joined) {
  return rooms::CallMember{.user_id = std::move(user),
                           .device_id = std::move(device),
                           .created_ts = joined,
                           .extras = {.joined = joined}};
}

TEST(JoinedElsewhere, OnlyTheUsersOtherDeviceJoiningLaterCounts) {
  constexpr std::uint64_t kJoined = 1'000'000;
  struct Case {
    const char* name;
    rooms::CallMember other;
    bool elsewhere;
  };
  // The first two rows sit on either side of the strict comparison: 1501 ms after the start
  // counts, 1500 ms does not.
  const Case cases[] = {
      {"another device, later", member("@me:x", "PHONE", kJoined + 1501), true},
      {"another device, within the margin", member("@me:x", "PHONE", kJoined + 1500), false},
      {"another device, earlier", member("@me:x", "PHONE", kJoined - 10'000), false},
      {"this device", member("@me:x", "DESK", kJoined + 60'000), false},
      {"someone else", member("@bob:x", "PHONE", kJoined + 60'000), false},
  };
  for (const auto& c : cases) {
    // This device's own entry is in each list, so a false result also shows that it does not count
    // by itself.
    EXPECT_EQ(joined_elsewhere({member("@me:x", "DESK", kJoined), c.other}, "@me:x", "DESK", kJoined),
              c.elsewhere)
        << c.name;
  }
  EXPECT_FALSE(joined_elsewhere({}, "@me:x", "DESK", kJoined));
}

}  // namespace
}  // namespace brelk::app
