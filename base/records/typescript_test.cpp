#include "base/records/typescript.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/records/shape.h"

namespace brelk::records {

enum class Tone { calm, loud };
template <>
struct EnumNames<Tone> {
  static constexpr std::string_view type_name = "Tone";
  static constexpr std::array<std::string_view, 2> names{"calm", "loud"};
};

enum class Side { left, right };
template <>
struct EnumNames<Side> {
  static constexpr std::array<std::string_view, 2> names{"left", "right"};
};

namespace {

struct Item {
  std::string id{};
  std::optional<std::uint32_t> size{};
  static constexpr std::string_view record_name = "Item";
  static constexpr auto fields() {
    return std::tuple{required("id", &Item::id), optional("size", &Item::size)};
  }
};

struct Box {
  std::vector<Item> items{};
  std::map<std::string, Tone> tones{};
  std::variant<std::string, std::pair<std::string, std::string>> label{};
  Side side = Side::left;
  std::optional<std::string> note{};
  bool open = false;
  static constexpr std::string_view record_name = "Box";
  static constexpr auto fields() {
    return std::tuple{defaulted("items", &Box::items),
                      defaulted("tones", &Box::tones),
                      defaulted("label", &Box::label),
                      defaulted("side", &Box::side),
                      omit_when_default(optional("note", &Box::note)),
                      omit_when_default(defaulted("x-open", &Box::open))};
  }
};

namespace other {
struct Item {
  static constexpr std::string_view record_name = "Item";
  static constexpr auto fields() { return std::tuple{}; }
};
struct Both {
  records::Item first{};
  other::Item second{};
  static constexpr std::string_view record_name = "Both";
  static constexpr auto fields() {
    return std::tuple{required("a", &Both::first), required("b", &Both::second)};
  }
};
}  // namespace other

TEST(TypeScriptTypes, ARecordDeclaresWhatItNamesFirst) {
  TsModule types;
  EXPECT_EQ(types.type<std::vector<Box>>(), "Box[]");
  EXPECT_EQ(types.text(), R"(export interface Item {
  id: string;
  size: number | null;
}

export type Tone = 'calm' | 'loud';

export interface Box {
  items: Item[];
  tones: Record<string, Tone>;
  label: string | [string, string];
  side: 'left' | 'right';
  note?: string;
  'x-open'?: boolean;
}
)");
  EXPECT_TRUE(types.conflicts().empty());
}

TEST(TypeScriptTypes, UnionsAreGroupedAndTwoTypesOfOneNameConflict) {
  TsModule types;
  EXPECT_EQ(types.type<std::vector<std::optional<std::string>>>(), "(string | null)[]");
  EXPECT_EQ((types.type<std::optional<std::variant<bool, std::uint8_t>>>()), "(boolean | number) | null");
  types.type<other::Both>();
  EXPECT_EQ(types.conflicts(), std::vector<std::string>{"two types are named Item"});
}

struct ItemPatch {
  static constexpr std::string_view alias_name = "ItemPatch";
  using partial_of = Item;
};

TEST(TypeScriptTypes, APartialAliasIsDeclaredOnceAfterItsRecord) {
  TsModule types;
  EXPECT_EQ(types.type<ItemPatch>(), "ItemPatch");
  EXPECT_EQ(types.type<std::vector<ItemPatch>>(), "ItemPatch[]");
  EXPECT_EQ(types.text(), R"(export interface Item {
  id: string;
  size: number | null;
}

export type ItemPatch = Partial<Item>;
)");
  EXPECT_TRUE(types.conflicts().empty());
}

TEST(JsonShape, NamesEveryProblemByItsPath) {
  const auto problems = shape_problems<Box>(nlohmann::json::parse(R"({
    "items": [{"id": "a", "size": null}, {"size": -1}],
    "tones": {"x": "calm", "y": "shrill"},
    "label": ["a", 2],
    "side": "left",
    "extra": 1
  })"));
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "items[1].id: missing",
                          "items[1].size: expected unsigned integer, found number",
                          "tones.y: unknown value \"shrill\"",
                          "label[1]: expected string, found number",
                          "extra: not declared in Box",
                      }));
  EXPECT_TRUE(shape_problems<Box>(nlohmann::json::parse(
                                      R"({"items":[],"tones":{},"label":"l","side":"right","x-open":true})"))
                  .empty());
}

TEST(JsonShape, CoverageNamesTheKeysNoValueFilled) {
  ShapeCoverage coverage;
  EXPECT_TRUE(coverage
                  .add<Box>(nlohmann::json::parse(
                      R"({"items":[{"id":"a","size":null}],"tones":{},"label":"","side":"left"})"))
                  .empty());
  coverage.add<Box>(
      nlohmann::json::parse(R"({"items":[],"tones":{"a":"loud"},"label":"l","side":"left","note":"n"})"));
  EXPECT_EQ(coverage.never_filled(), (std::vector<std::string>{"Box.x-open", "Item.size"}));
}

TEST(JsonShape, AnEmptyTextFillsNothing) {
  ShapeCoverage coverage;
  coverage.add<Item>(nlohmann::json::parse(R"({"id":"","size":1})"));
  EXPECT_EQ(coverage.never_filled(), std::vector<std::string>{"Item.id"});
  coverage.add<Item>(nlohmann::json::parse(R"({"id":"a","size":null})"));
  EXPECT_TRUE(coverage.never_filled().empty());
}

}  // namespace
}  // namespace brelk::records
