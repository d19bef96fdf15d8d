/*
 * Checks that the four layers of a server entry come out as one object in key order and that
 * lookups pick the same values. Each test gives some keys to more than one layer, with different
 * values, so that the result shows which layer won. Together they fix the order `own`, `pictures`,
 * `listed`, `kept`.
 */
#include "core/snapshot/server_entry.h"

#include <gtest/gtest.h>

namespace brelk::snapshot {
namespace {

using nlohmann::json;

std::string text_of(const ServerEntry& entry) {
  records::TextWriter out;
  write_server(out, entry);
  return out.take();
}

TEST(ServerEntry, OwnAndKeptKeysMergeInByteOrderWithTheOwnValueWinning) {
  // "Z" must come before "a", as capitals have lower byte values. "b" stands in both layers, and
  // only the own 1 may appear, once.
  const ServerEntry entry{
      .own = {{"b", 1}, {"d", 2}, {"Z", 0}},
      .kept = std::make_shared<const KeptFields>(json{{"a", 0}, {"b", 9}, {"c", 3}, {"e", {4, "x"}}})};
  EXPECT_EQ(text_of(entry), R"({"Z":0,"a":0,"b":1,"c":3,"d":2,"e":[4,"x"]})");
  EXPECT_EQ(*server_field(entry, "b"), 1);
  EXPECT_EQ(*server_field(entry, "e"), (json{4, "x"}));
  EXPECT_EQ(server_field(entry, "f"), nullptr);
  // With the other three layers null, the own keys are written alone.
  EXPECT_EQ(text_of(ServerEntry{.own = {{"id", "other"}}}), R"({"id":"other"})");
}

TEST(ServerEntry, ListedKeysStandBetweenTheOwnAndTheKept) {
  // "b" is in all three layers given and "c" in two, so the first must come from `own` and the
  // second from `listed`, while "name" falls through to `kept`.
  const ServerEntry entry{
      .own = {{"b", 1}, {"id", "!s:x"}},
      .kept = std::make_shared<const KeptFields>(json{{"a", 0}, {"b", 9}, {"c", 3}, {"name", "kept"}}),
      .listed = std::make_shared<const KeptFields>(json{{"b", 8}, {"c", "listed"}, {"d", true}})};
  EXPECT_EQ(text_of(entry), R"({"a":0,"b":1,"c":"listed","d":true,"id":"!s:x","name":"kept"})");
  EXPECT_EQ(*server_field(entry, "b"), 1);
  EXPECT_EQ(*server_field(entry, "c"), "listed");
  EXPECT_EQ(*server_field(entry, "name"), "kept");
  // An empty `own` adds nothing, and even the id may come from another layer.
  EXPECT_EQ(text_of(ServerEntry{.listed = std::make_shared<const KeptFields>(json{{"id", "x"}})}),
            R"({"id":"x"})");
}

TEST(ServerEntry, PictureKeysStandBetweenTheOwnAndTheListed) {
  const ServerEntry entry{
      .own = {{"id", "!s:x"}, {"b", 1}},
      .kept = std::make_shared<const KeptFields>(json{{"avatarMxc", "mxc://x/a"}, {"emoji", json::array()}}),
      .listed = std::make_shared<const KeptFields>(json{{"avatar", "listed"}, {"name", "S"}}),
      .pictures = std::make_shared<const KeptFields>(
          json{{"avatar", "data:a"}, {"b", 2}, {"emoji", json::array({1})}})};
  // "avatar" comes before "avatarMxc", being its prefix. The pictures' "emoji" hides the kept
  // empty array, but their "b" gives way to the own one.
  EXPECT_EQ(text_of(entry),
            R"({"avatar":"data:a","avatarMxc":"mxc://x/a","b":1,"emoji":[1],"id":"!s:x","name":"S"})");
  EXPECT_EQ(*server_field(entry, "avatar"), "data:a");
  EXPECT_EQ(*server_field(entry, "b"), 1);
  EXPECT_EQ(*server_field(entry, "emoji"), json::array({1}));
}

}  // namespace
}  // namespace brelk::snapshot
