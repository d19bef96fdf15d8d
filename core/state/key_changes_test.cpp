/*
 * Checks KeyChanges by itself and through two tables that report their writes to it, UnreadTable
 * and NotifyRuleTable. Each test notes a revision, makes more changes and asks which keys were
 * written after it.
 */
#include "core/state/key_changes.h"

#include <gtest/gtest.h>

#include "core/state/notify_rule_table.h"
#include "core/state/unread_table.h"

namespace brelk::state {
namespace {

using Keys = std::vector<std::string>;

TEST(KeyChanges, SinceARevisionEachKeyWrittenOnceInTheOrderOfItsLastWrite) {
  KeyChanges changes;
  changes.written("a");
  const std::uint64_t at = changes.revision();
  changes.written("b");
  changes.written("a");
  // a was written at 1 and again at 3, b at 2. Asked since 1, the answer is b, then a, by the
  // later of a's two writes.
  EXPECT_EQ(changes.since(at).keys, (Keys{"b", "a"}));
  EXPECT_FALSE(changes.since(at).everything);
  EXPECT_EQ(changes.since(changes.revision()).keys, Keys{});
  changes.all_written();
  EXPECT_TRUE(changes.since(at).everything);
  // A reader that has caught up with the clear has nothing left to redo.
  EXPECT_FALSE(changes.since(changes.revision()).everything);
}

TEST(KeyChanges, UnreadCountsCountEveryHoldToChangeAndEveryErase) {
  UnreadTable unread;
  unread["!a:x"].count = 2;
  // Taken after the first write, so that write does not show up in the list checked below.
  const std::uint64_t at = unread.changes().revision();
  EXPECT_EQ(unread.erase("!none:x"), 0u);
  EXPECT_EQ(unread.changes().revision(), at) << "nothing erased, nothing written";
  unread.erase(unread.find("!a:x"));
  // Changing one field through [] has to be reported as a write of that key.
  ++unread["!b:x"].mentions;
  EXPECT_EQ(unread.changes().since(at).keys, (Keys{"!a:x", "!b:x"}));
  EXPECT_FALSE(unread.contains("!a:x"));
  EXPECT_EQ(unread.find("!b:x")->second.mentions, 1u);
}

TEST(KeyChanges, AWholeNewSetOfRulesCountsTheIdsWhoseRuleCameWentOrChanged) {
  NotifyRuleTable rules;
  rules = NotifyRuleTable::Map{{"!a:x", records::Rule{.suppress_everyone = true}},
                               {"!b:x", records::Rule{.muted_until = 5}},
                               {"!c:x", records::Rule{}}};
  const std::uint64_t at = rules.changes().revision();
  // Against the first set, !a:x keeps its rule and must not be reported; !b:x goes from 5 to 6,
  // !c:x disappears and !d:x is new, even though its rule holds only defaults.
  rules = NotifyRuleTable::Map{{"!a:x", records::Rule{.suppress_everyone = true}},
                               {"!b:x", records::Rule{.muted_until = 6}},
                               {"!d:x", records::Rule{}}};
  Keys written = rules.changes().since(at).keys;
  // Sorted first, so the test does not depend on the order in which one assignment reports its
  // ids.
  std::ranges::sort(written);
  EXPECT_EQ(written, (Keys{"!b:x", "!c:x", "!d:x"}));
  EXPECT_EQ(rules.rules().size(), 3u);
  EXPECT_EQ(rules.find("!b:x")->second.muted_until, 6u);
}

}  // namespace
}  // namespace brelk::state
