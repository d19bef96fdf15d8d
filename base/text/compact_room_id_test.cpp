/*
 * Checks compact texts in both directions, with one fixed home server, and then long forms that
 * must be refused.
 */
#include "base/text/compact_room_id.h"

#include <gtest/gtest.h>

namespace brelk {
namespace {

constexpr std::string_view kHome = "zorv.app";

TEST(CompactRoomId, EveryRoomComesBackFromItsCompactText) {
  struct Case {
    std::string room;
    std::string compact;
    std::string expanded;
  };
  // A doubled "!" comes back single, an empty opaque part gives an empty text, and server names
  // are compared with case.
  const Case cases[] = {
      {"!abc:zorv.app", "abc", "!abc:zorv.app"},
      {"!abc:other.org", "~YWJjOm90aGVyLm9yZw", "!abc:other.org"},
      {"!!abc:other.org", "~YWJjOm90aGVyLm9yZw", "!abc:other.org"},
      {"!:zorv.app", "", "!:zorv.app"},
      {"!abc:ZORV.app", "~YWJjOlpPUlYuYXBw", "!abc:ZORV.app"},
      // An opaque part that begins with "~" would read as the long form: it takes the long form.
      {"!~abc:zorv.app", "~fmFiYzp6b3J2LmFwcA", "!~abc:zorv.app"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact_room_id(c.room, kHome), c.compact) << c.room;
    EXPECT_EQ(decode_link_payload_text(c.compact, kHome), c.expanded) << c.room;
  }
}

TEST(CompactRoomId, ALongFormThatDoesNotDecodeStrictlyGivesTheBareSigil) {
  // In order: nothing encoded, padding, a character of the other alphabet, an impossible length,
  // stray bits, and the byte ff, which is not UTF-8.
  for (std::string_view text : {"~", "~YWJj=", "~YW+j", "~YWJjZ", "~YR", "~_w"}) {
    EXPECT_EQ(decode_link_payload_text(text, kHome), "!") << text;
  }
  EXPECT_EQ(decode_link_payload_text("a~b", kHome), "!a~b:zorv.app");
}

}  // namespace
}  // namespace brelk
