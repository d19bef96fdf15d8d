/*
 * Checks that texts spliced from kept pieces equal what write_text makes of the same values. A
 * KeptTexts object is carried from one writing to the next, and its running written() count shows
 * which pieces were produced again. The later list tests add two shortcuts, sharing the last text
 * and trusting a token, and detect them by comparing returned handles and by counting calls to a
 * comparator. The last suite checks writes_same on pairs of JSON values, against both a table and
 * dump.
 */
#include "base/records/kept_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/records/record.h"

namespace brelk::records {
namespace {

using nlohmann::json;

struct Item {
  std::string id{};
  std::string text{};
  std::uint32_t count = 0;
  bool operator==(const Item&) const = default;

  static constexpr std::string_view record_name = "Item";
  static constexpr auto fields() {
    return std::tuple{required("id", &Item::id), required("text", &Item::text),
                      required("count", &Item::count)};
  }
};

// Handed to the splicing functions as the writer of one piece. The pieces must come out exactly as
// write_text puts an Item inside a larger value, or the comparisons below fail.
void write_item(TextWriter& out, const Item& item) {
  Codec<Item>::write(out, item);
}

using Items = KeptTexts<Item>;
using Table = std::map<std::string, Item>;

// Copies the text out, so callers compare characters. The test about sharing calls kept_array_text
// itself, because this copy would hide whether two writings returned one text. A null `kept` is
// allowed and must still give the full text.
std::string spliced(const Table& table, Items* kept) {
  return *kept_object_text(table, kept, write_item);
}

// Table pieces go by their map key; list pieces have none, so &Item::id tells the splicer which
// member identifies each one.
std::string spliced(const std::vector<Item>& list, Items* kept) {
  return *kept_array_text(list, kept, &Item::id, write_item);
}

// Keys and texts that need escapes, a control character and text beyond ASCII.
const Table kTable = {{"plain", {"plain", "a", 1}},
                      {"quo\"te", {"q", "say \"hi\"", 2}},
                      {"back\\slash\t", {"b", "C:\\x\n", 3}},
                      {"\x01", {"c", "\x1f", 4}},
                      {"é", {"é", "ünï", 5}}};

// Each writing's text is the text the record layer writes of the same values from nothing, whatever was
// kept from the writings before it.
TEST(KeptTexts, ASplicedObjectIsTheTextWrittenFromNothing) {
  Items kept;
  EXPECT_EQ(spliced(kTable, &kept), write_text(kTable));
  // written() keeps adding up over the life of `kept`: 5 after the first writing, and still 5
  // after the second, since nothing was written again.
  EXPECT_EQ(kept.written(), kTable.size());
  EXPECT_EQ(spliced(kTable, &kept), write_text(kTable));
  EXPECT_EQ(kept.written(), kTable.size()) << "an unchanged piece was written again";
  EXPECT_EQ(spliced(kTable, nullptr), write_text(kTable));
  EXPECT_EQ(spliced(Table{}, &kept), "{}");
  EXPECT_EQ(spliced(kTable, &kept), write_text(kTable)) << "what an empty writing dropped comes back";
}

// One edit to a copy of kTable, with the number of pieces it should cost. Removing a key costs 0,
// because the remaining pieces can all be reused.
struct Change {
  const char* what;
  std::function<void(Table&)> change;
  std::uint64_t written;  // pieces written again
};

class KeptTextsChange : public ::testing::TestWithParam<Change> {};

TEST_P(KeptTextsChange, OnlyThePiecesThatChangedAreWrittenAgain) {
  Items kept;
  spliced(kTable, &kept);
  Table changed = kTable;
  GetParam().change(changed);
  // The count already includes the 5 pieces of the first writing, so only the difference from here
  // on belongs to the change.
  const std::uint64_t before = kept.written();
  EXPECT_EQ(spliced(changed, &kept), write_text(changed));
  EXPECT_EQ(kept.written() - before, GetParam().written);
  // At this point `kept` holds the changed pieces, so going back proves that a stale piece is not
  // reused under an unchanged key.
  EXPECT_EQ(spliced(kTable, &kept), write_text(kTable)) << "and back";
}

INSTANTIATE_TEST_SUITE_P(
    EachChange, KeptTextsChange,
    ::testing::Values(Change{"nothing", [](Table&) {}, 0},
                      Change{"a value", [](Table& table) { table["plain"].count = 9; }, 1},
                      Change{"an escaped text", [](Table& table) { table["quo\"te"].text = "\"\\\""; }, 1},
                      Change{"a new key",
                             [](Table& table) {
                               // Sorts between "back\slash" and "plain", so the new piece lands in
                               // the middle of the object while the pieces around it must still be
                               // reused.
                               table["new"] = {"n", "", 0};
                             },
                             1},
                      Change{"a key gone", [](Table& table) { table.erase("é"); }, 0},
                      Change{"an empty text", [](Table& table) { table["plain"].text.clear(); }, 1},
                      Change{"every piece",
                             [](Table& table) {
                               for (auto& [key, item] : table) {
                                 ++item.count;
                               }
                             },
                             5}),
    [](const ::testing::TestParamInfo<Change>& param_info) {
      std::string name = param_info.param.what;
      // Test names may hold only letters, digits and underscores, so "a new key" becomes
      // "a_new_key". Each `what` must stay unique within its suite.
      std::ranges::replace(name, ' ', '_');
      return name;
    });

TEST(KeptTexts, ASplicedListFollowsItsOrderAndWritesAnIdGivenTwiceOnItsOwn) {
  Items kept;
  const Item a{"a", "one", 1};
  const Item b{"b", "two", 2};
  const Item c{"c", "three", 3};
  // One `kept` goes through all of these in turn: a reordering, a changed piece under an old id,
  // the same id twice, an empty list, and a return to the start. The order matters, as each
  // writing starts from what the one before left behind.
  const std::vector<std::vector<Item>> writings = {
      {a, b, c}, {c, a, b}, {a, {"b", "changed", 2}, c}, {a, a}, {}, {b}, {a, b, c}};
  for (const auto& list : writings) {
    EXPECT_EQ(spliced(list, &kept), write_text(list));
  }
  // The loop ended on {a, b, c}, so writing that list once more must add nothing to the count.
  const std::uint64_t before = kept.written();
  spliced(std::vector<Item>{a, b, c}, &kept);
  EXPECT_EQ(kept.written(), before);
}

// A list whose pieces stayed is the very text its last writing made, shared rather than copied; one that
// changed is a text of its own.
TEST(KeptTexts, AnUnchangedListIsTheLastWritingsVeryText) {
  Items kept;
  const std::vector<Item> list = {{"a", "one", 1}, {"b", "two", 2}};
  const auto first = kept_array_text(list, &kept, &Item::id, write_item);
  const auto again = kept_array_text(list, &kept, &Item::id, write_item);
  // Compares the returned handles without dereferencing them, unlike the checks of `*other` and
  // `*first` below, which compare characters.
  EXPECT_EQ(again, first);
  std::vector<Item> changed = list;
  changed[1].count = 3;
  const auto other = kept_array_text(changed, &kept, &Item::id, write_item);
  EXPECT_NE(other, first);
  EXPECT_EQ(*other, write_text(changed));
  EXPECT_EQ(*first, write_text(list)) << "a text given out never changes";
}

// Counts the comparisons of pieces.
struct CountedSame {
  // Static because the splicer uses its own CountedSame object, which the test cannot reach. The
  // count is therefore shared and has to be reset before each step.
  static inline int compared = 0;
  bool operator()(const Item& a, const Item& b) const {
    ++compared;
    return a == b;
  }
};

// A list given with the token it was last written with is spliced whole without a piece compared; another
// token, or none, compares them, and a changed list written with its token is not taken for the old one.
TEST(KeptTexts, AListOfTheSameTokenIsSplicedWithoutComparingItsPieces) {
  KeptTexts<Item, CountedSame> kept;
  const auto write = [&](const std::vector<Item>& list, const std::shared_ptr<const void>& token) {
    return *kept_array_text(list, &kept, &Item::id, write_item, token);
  };
  const std::vector<Item> list = {{"a", "one", 1}, {"b", "two", 2}};
  const std::vector<Item> changed = {{"a", "one", 1}, {"b", "other", 2}};
  // Passed on as shared_ptr<const void>, which hides the int: the numbers 1 and 2 play no part,
  // and only the pointers tell the tokens apart.
  const auto token = std::make_shared<int>(1);
  const auto other = std::make_shared<int>(2);
  struct Step {
    const std::vector<Item>* list;
    std::shared_ptr<const void> token;
    bool compares;
  };
  // The first writing writes every piece and keeps the whole text with its token.
  const std::vector<Step> steps = {{&list, token, false},   {&list, token, false},  {&list, other, true},
                                   {&list, other, false},   {&list, nullptr, true}, {&list, token, true},
                                   {&changed, other, true}, {&list, token, true},   {&list, token, false}};
  // Only the latest writing's token counts. Step 5 brings back the token of steps 0 and 1 but must
  // compare, since step 4 wrote without one; step 7 must compare because step 6 kept the changed
  // list under `other`. Step 0 compares nothing, as there is no kept piece yet.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    CountedSame::compared = 0;
    EXPECT_EQ(write(*steps[i].list, steps[i].token), write_text(*steps[i].list)) << i;
    // Checks only whether any comparison took place; how many a writing needs is left open.
    EXPECT_EQ(CountedSame::compared != 0, steps[i].compares) << i;
  }
}

struct Same {
  const char* what;
  json a;
  json b;
  bool same;
};

class WritesSame : public ::testing::TestWithParam<Same> {};

TEST_P(WritesSame, TellsWhetherTwoValuesWriteOneText) {
  EXPECT_EQ(writes_same(GetParam().a, GetParam().b), GetParam().same);
  // Ties the table to the writer: a row whose `same` disagrees with the dumped texts fails here
  // even if writes_same agrees with the row.
  EXPECT_EQ(writes_same(GetParam().a, GetParam().b), dump(GetParam().a) == dump(GetParam().b));
}

// The number rows are where writes_same has to differ from the == of json, which calls 1 equal to
// 1.0 and 0.0 equal to -0.0 although their texts differ.
INSTANTIATE_TEST_SUITE_P(
    EachPair, WritesSame,
    ::testing::Values(Same{"equal objects", {{"a", 1}, {"b", {1, "x"}}}, {{"a", 1}, {"b", {1, "x"}}}, true},
                      Same{"a whole number and its float", 1, 1.0, false},
                      Same{"zero and minus zero", 0.0, -0.0, false}, Same{"another string", "a", "b", false},
                      Same{"a longer list", {1, 2}, {1, 2, 3}, false},
                      Same{"a nested change", {{"a", {{"b", 1}}}}, {{"a", {{"b", 2}}}}, false},
                      Same{"another key", {{"a", 1}}, {{"b", 1}}, false},
                      Same{"nulls", nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<Same>& param_info) {
      std::string name = param_info.param.what;
      std::ranges::replace(name, ' ', '_');
      return name;
    });

}  // namespace
}  // namespace brelk::records
