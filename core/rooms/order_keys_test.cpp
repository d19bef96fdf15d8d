/*
 * Checks key generation and order planning, first against tables of worked results and then
 * against random lists. The random part does not predict exact keys: it applies a plan to the
 * usable keys and checks the properties a caller relies on, namely a sorted result and as few
 * rewrites as possible. For the second it computes the longest run by a different algorithm from
 * the planner's, so that a mistake in one is not repeated in the other.
 */
#include "core/rooms/order_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace brelk::rooms {
namespace {

using Plan = std::vector<std::pair<std::string, std::string>>;

struct BetweenCase {
  std::string lower;
  std::optional<std::string> upper;
  std::string expected;
};

TEST(OrderKeyBetween, WorkedExamples) {
  const std::vector<BetweenCase> cases{
      {"", std::nullopt, "i"},
      {"i", std::nullopt, "r"},
      {"r", std::nullopt, "v"},
      {"b", std::nullopt, "n"},
      {"z", std::nullopt, "zi"},
      {"", "a", "5"},
      {"", "1", "0i"},
      {"a", "b", "ai"},
      {"az", "b", "azi"},
      {"c", "k", "g"},
      {"5", "6x", "6"},
      {"ab", "ad", "ac"},
      {"a", "ab", "a5"},
      {"z", "zz", "zh"},
      {"1", "1", "1i"},
      // Left as they come: such keys are rewritten the next time an order is planned.
      {"", "01", "0"},
      {"a", "a01", "a0"},
  };
  for (const auto& [lower, upper, expected] : cases) {
    EXPECT_EQ(order_key_between(lower, upper ? std::optional<std::string_view>(*upper) : std::nullopt),
              expected)
        << lower << " .. " << upper.value_or("(none)");
  }
}

// Each step halves the distance to 36: 18, 27, 31, 33, 34, 35. After "z" no digit is left, so the
// key grows by a character.
TEST(OrderKeyBetween, GrowsTowardsZWithoutAnUpperBound) {
  std::string key;
  std::vector<std::string> seen;
  for (int i = 0; i < 7; ++i) {
    key = order_key_between(key, std::nullopt);
    seen.push_back(key);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"i", "r", "v", "x", "y", "z", "zi"}));
}

struct PlanCase {
  std::vector<std::string> wanted;
  std::map<std::string, std::string> current;
  Plan plan;
};

TEST(PlanChildOrder, WorkedPlans) {
  // One character over the limit, so P counts as having no key and gets "5", the midpoint of 0 and
  // "b" (11).
  const std::string long_key(41, 'a');
  // In the first plan A and D form the longest run, b < c. B then goes between "b" and "c" as
  // "bi", and C between that new key and "c" as "br". In the third both runs have length one and
  // the earlier child, P, stays.
  const std::vector<PlanCase> cases{
      {{"A", "B", "C", "D"}, {{"A", "b"}, {"C", "a"}, {"D", "c"}}, {{"B", "bi"}, {"C", "br"}}},
      {{"P", "Q", "R"}, {{"P", "c"}, {"Q", "a"}, {"R", "b"}}, {{"P", "5"}}},
      {{"P", "Q"}, {{"P", "b"}, {"Q", "a"}}, {{"Q", "n"}}},
      {{"P", "Q", "R"}, {{"P", "b"}, {"Q", "b"}, {"R", "c"}}, {{"Q", "bi"}}},
      {{"X", "Y", "Z"}, {}, {{"X", "i"}, {"Y", "r"}, {"Z", "v"}}},
      {{"P", "Q", "R"}, {{"P", "a0"}, {"Q", "b"}, {"R", "C"}}, {{"P", "5"}, {"R", "n"}}},
      {{}, {}, {}},
      {{"P", "Q"}, {{"P", "a"}, {"Q", "b"}}, {}},
      {{"P", "Q"}, {{"P", long_key}, {"Q", "b"}}, {{"P", "5"}}},
  };
  for (const auto& [wanted, current, plan] : cases) {
    EXPECT_EQ(plan_child_order(wanted, current), plan) << ::testing::PrintToString(current);
  }
}

TEST(ValidChildOrders, KeepsOnlyUsableKeys) {
  // In turn: usable, upper case, ending in "0", empty, and a character outside the alphabet. The
  // sixth child asked for, "f", has no entry.
  const std::map<std::string, std::string> current{
      {"a", "b"}, {"b", "B"}, {"c", "x0"}, {"d", ""}, {"e", "q-"}};
  EXPECT_EQ(valid_child_orders({"a", "b", "c", "d", "e", "f"}, current),
            (std::vector<std::optional<std::string>>{"b", std::nullopt, std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt}));
}

// Length of the longest strictly increasing run of the usable keys (patience sorting).
std::size_t longest_run(const std::vector<std::optional<std::string>>& keys) {
  // tails[k] is the smallest key that ends a run of k + 1 keys, so the list stays sorted and can
  // be searched by bisection.
  std::vector<std::string> tails;
  for (const auto& key : keys) {
    if (!key) {
      continue;
    }
    // lower_bound finds an equal key too, which is then replaced rather than appended: duplicates
    // do not lengthen a strict run.
    auto at = std::ranges::lower_bound(tails, *key);
    if (at == tails.end()) {
      tails.push_back(*key);
    } else {
      *at = *key;
    }
  }
  return tails.size();
}

TEST(PlanChildOrder, PlannedKeysSortTheWantedListAndKeepTheLongestRun) {
  std::mt19937 random(20261218);
  // The "A" is no digit, so some texts are unusable; empty ones and those ending in "0" add more.
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzA";
  auto random_text = [&] {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 3)(random), ' ');
    for (char& c : text) {
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 12)(random);
    std::vector<std::string> wanted;
    std::map<std::string, std::string> current;
    for (std::size_t i = 0; i < count; ++i) {
      wanted.push_back("!c" + std::to_string(i));
      // About one child in four has no text at all.
      if (random() % 4 != 0) {
        current[wanted.back()] = random_text();
      }
    }
    std::ranges::shuffle(wanted, random);
    const auto before = valid_child_orders(wanted, current);
    const Plan plan = plan_child_order(wanted, current);

    std::map<std::string, std::string> after;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (before[i]) {
        after[wanted[i]] = *before[i];
      }
    }
    // Planned keys go in last and must cover the children whose text was missing or unusable.
    for (const auto& [child, key] : plan) {
      after[child] = key;
    }
    ASSERT_EQ(plan.size(), wanted.size() - longest_run(before)) << round;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      // Must come before the lookups by [], which would insert an empty key for a missing child.
      ASSERT_TRUE(after.contains(wanted[i])) << round;
      ASSERT_LE(after[wanted[i]].size(), 40u) << round;
      if (i > 0) {
        // Comparing neighbours is enough, as the order of texts is transitive.
        ASSERT_LT(after[wanted[i - 1]], after[wanted[i]]) << round << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace brelk::rooms
