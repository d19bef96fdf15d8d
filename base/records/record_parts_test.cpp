/*
 * Checks record building, comparison and diffing on hand-made RecordParts, then the splitting and
 * merging of plain record text. Expected results are exact strings, so member order, escaping and
 * the lack of blanks are tested along with the values. The comparison tests mix pieces that share
 * one string with pieces that merely hold equal text, which covers both the pointer check and the
 * text check.
 */
#include "base/records/record_parts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace brelk::records {
namespace {

std::shared_ptr<const std::string> shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Covers each kind of member: single values, filled and empty maps and lists, and a key with a
// quote in it. Just `list` is shared with the caller; the other texts are new strings on each
// call, so two samples can match there by content alone.
RecordParts sample(const std::shared_ptr<const std::string>& list) {
  RecordParts parts;
  parts.add("a", shared("1"));
  parts.add_object("lists", {{"one", list}, {"tw\"o", shared("[]")}});
  parts.add_object("none", {});
  parts.add_array("pieces", {shared("1"), shared(R"({"b":2})")});
  parts.add_array("nothing", {});
  parts.add("rev", shared("7"));
  return parts;
}

TEST(RecordParts, WritesTheWholeRecordOrSomeOfItsMembers) {
  const RecordParts parts = sample(shared(R"([{"id":"x"}])"));
  const std::string whole = parts.text();
  EXPECT_EQ(
      whole,
      R"({"a":1,"lists":{"one":[{"id":"x"}],"tw\"o":[]},"none":{},"pieces":[1,{"b":2}],"nothing":[],"rev":7})");
  // Reading the text back with a real parser shows that the escaped key is valid JSON and decodes
  // to the name given.
  EXPECT_EQ(nlohmann::json::parse(whole)["lists"]["tw\"o"], nlohmann::json::array());
  EXPECT_EQ(parts.text_of([](const RecordParts::Member& member) { return member.key != "lists"; }),
            R"({"a":1,"none":{},"pieces":[1,{"b":2}],"nothing":[],"rev":7})");
  // Taking no member still leaves both braces.
  EXPECT_EQ(parts.text_of([](const RecordParts::Member&) { return false; }), "{}");
}

TEST(RecordParts, TellsTheMembersThatWriteTheSameText) {
  const auto list = shared("[1]");
  const RecordParts before = sample(list);
  const RecordParts same = sample(list);
  // Same content as `list` but another string object, so equality here has to come from reading
  // the text.
  const RecordParts equal = sample(shared("[1]"));
  const RecordParts other = sample(shared("[2]"));
  ASSERT_EQ(before.members().size(), 6U);
  for (std::size_t i = 0; i < before.members().size(); ++i) {
    EXPECT_TRUE(same_text(before.members()[i], same.members()[i])) << i;
    EXPECT_TRUE(same_text(before.members()[i], equal.members()[i])) << i;
    // Just "lists" holds the differing text, so it is the one member expected to compare unequal.
    EXPECT_EQ(same_text(before.members()[i], other.members()[i]), before.members()[i].key != "lists") << i;
  }
  EXPECT_FALSE(same_text(before.members()[0], before.members()[5])) << "another key";
  ASSERT_NE(before.find("none"), nullptr);
  EXPECT_EQ(before.find("absent"), nullptr);
}

TEST(RecordParts, GivesThePiecesOfAListOrMapThatDifferFromAnyHeld) {
  const auto one = shared("1");
  RecordParts now;
  now.add_array("list", {one, shared("2"), shared("30")});
  now.add_object("map", {{"a", one}, {"b\"", shared("[3]")}});
  now.add("value", shared("5"));
  RecordParts pushed;
  pushed.add_array("list", {one, shared("2"), shared("3")});
  pushed.add_object("map", {{"a", one}, {"b\"", shared("[]")}});
  RecordParts answered;
  // Index 0 is equal by content without being shared, while 1 and 2 both differ from `now`.
  answered.add_array("list", {shared("1"), shared("20"), shared("3")});
  answered.add_object("map", {{"a", one}, {"b\"", shared("[3]")}});
  RecordParts shorter;
  shorter.add_array("list", {one, shared("2")});
  // The map has the same length as the one in `now` but its keys are swapped, so it is the lead-in
  // comparison that refuses it, not the count.
  shorter.add_object("map", {{"b\"", shared("[3]")}, {"a", one}});
  RecordParts empty;
  empty.add_array("list", {});
  empty.add_object("map", {});
  // Dereferences what find returns for `now`, so the key must be one that it holds.
  const auto pieces = [&](std::string_view key, std::vector<const RecordParts*> held) {
    std::vector<const RecordParts::Member*> members;
    for (const RecordParts* parts : held) {
      members.push_back(parts->find(key));
    }
    return changed_pieces(*now.find(key), members);
  };
  EXPECT_EQ(pieces("list", {&pushed}), R"({"2":30})");
  // Index 1 matches `pushed` but not `answered`, and that single difference is enough to include
  // it.
  EXPECT_EQ(pieces("list", {&pushed, &answered}), R"({"1":2,"2":30})") << "what differs from either";
  EXPECT_EQ(pieces("map", {&pushed}), R"({"b\"":[3]})");
  // An empty object means nothing changed, which is distinct from the empty optional for layouts
  // that do not match.
  EXPECT_EQ(pieces("map", {&answered}), "{}");
  EXPECT_EQ(pieces("list", {}), "{}");
  for (const RecordParts* other : {&shorter, &empty}) {
    // `pushed` alone would give a result; one held list of another length withdraws it for all.
    EXPECT_FALSE(pieces("list", {&pushed, other}));
    EXPECT_FALSE(pieces("map", {other}));
  }
  RecordParts single;
  single.add("value", shared("4"));
  EXPECT_FALSE(pieces("value", {&single})) << "a value of its own has no pieces to give";
}

TEST(RecordMembers, SplitsAnObjectsTextIntoItsTopLevelMembers) {
  const auto members =
      object_members(R"( { "a" : [1, {"b": "]}\""}] , "c\"d":"x,y" ,"e":-1.5e3,"f":null } )");
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 4U);
  EXPECT_EQ((*members)[0].key, R"("a")");
  EXPECT_EQ((*members)[0].value, R"([1, {"b": "]}\""}])");
  EXPECT_EQ((*members)[1].key, R"("c\"d")");
  EXPECT_EQ((*members)[1].value, R"("x,y")");
  EXPECT_EQ((*members)[2].value, "-1.5e3");
  EXPECT_EQ((*members)[3].value, "null");
  EXPECT_EQ(object_members("{}")->size(), 0U);
  // Each text breaks off or goes wrong at a different step: no object, no closing brace, a missing
  // colon or value, an unclosed string, a trailing comma, text after the object, an unquoted key,
  // or no comma between members.
  for (const char* text : {"", "[]", "{", "{\"a\"}", "{\"a\":}", "{\"a\":[1}", "{\"a\":\"x}", "{\"a\":1,}",
                           "{\"a\":1} x", "{a:1}", "{\"a\":1 \"b\":2}"}) {
    EXPECT_FALSE(object_members(text)) << text;
  }
}

TEST(RecordMembers, AMergedRecordDoesWhatTheOlderThenTheNewerDo) {
  // "b" and "rev" come from the newer text, "a" is carried over from the older and "d" is new, all
  // put back in key order.
  EXPECT_EQ(merged_record(R"({"a":1,"b":[2],"rev":1})", R"({"b":{"c":3},"d":"4","rev":2})"),
            R"({"a":1,"b":{"c":3},"d":"4","rev":2})");
  EXPECT_EQ(merged_record("{}", R"({"a":1})"), R"({"a":1})");
  EXPECT_EQ(merged_record(R"({"a":1})", "{}"), R"({"a":1})");
  EXPECT_FALSE(merged_record("{", R"({"a":1})"));
  EXPECT_FALSE(merged_record(R"({"a":1})", "[1]"));
  // Parts in the newer text pass through as an ordinary member, beside the older whole value they
  // apply to.
  EXPECT_EQ(merged_record(R"({"a":[1,2],"rev":1})", R"({"changedParts":{"a":{"1":3}},"rev":2})"),
            R"({"a":[1,2],"changedParts":{"a":{"1":3}},"rev":2})")
      << "parts land on the whole value given before them";
  EXPECT_FALSE(merged_record(R"({"changedParts":{"a":{"1":3}},"rev":1})", R"({"a":[1,2],"rev":2})"))
      << "parts given before a value are not to land on it";
}

}  // namespace
}  // namespace brelk::records
