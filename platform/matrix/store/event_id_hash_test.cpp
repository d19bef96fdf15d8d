/*
 * Checks that a hash depends on the key and the id alone, and that keys of a wrong size are
 * refused.
 */
#include "platform/matrix/store/event_id_hash.h"

#include <gtest/gtest.h>

namespace brelk::matrix::store {
namespace {

TEST(EventIdHashTest, AKeyGivesEachIdTheSameHashAndAnotherKeyOtherHashes) {
  auto key = EventIdHash::new_key();
  auto other_key = EventIdHash::new_key();
  ASSERT_TRUE(key && other_key);
  ASSERT_NE(*key, *other_key);
  auto hash = EventIdHash::with_key(*key);
  auto again = EventIdHash::with_key(*key);
  auto other = EventIdHash::with_key(*other_key);
  ASSERT_TRUE(hash && again && other);
  EXPECT_EQ((*hash)("$abc"), (*again)("$abc"));
  // Different hashes are not certain, only a clash of 64 bits under fresh random keys is too rare
  // to matter.
  EXPECT_NE((*hash)("$abc"), (*hash)("$abd"));
  EXPECT_NE((*hash)("$abc"), (*other)("$abc"));
}

TEST(EventIdHashTest, AKeyOfAnotherSizeIsRefused) {
  // Sizes 0, 15 and 17: none, and one byte either side of the 16 accepted.
  for (const std::size_t size : {std::size_t{0}, EventIdHash::kKeyBytes - 1, EventIdHash::kKeyBytes + 1}) {
    EXPECT_FALSE(EventIdHash::with_key(std::string(size, 'k'))) << size;
  }
}

}  // namespace
}  // namespace brelk::matrix::store
