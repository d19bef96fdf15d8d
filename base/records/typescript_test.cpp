#include "base/records/typescript.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/records/shape.h"
#include "base/records/tagged_union.h"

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

enum class Mark { dot, line, none };
template <>
struct EnumNames<Mark> {
  static constexpr std::string_view type_name = "Mark";
  static constexpr std::array<std::string_view, 3> names{"dot", "line", "none"};
};

namespace {

struct Item {
  std::string id{};
  std::optional<std::uint32_t> size{};
  static constexpr std::string_view record_name = "Item";
  static constexpr auto fields() {
    return std::tuple{required("id", &Item::id), optional("size", &Item::size)};
  }
  bool operator==(const Item&) const = default;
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

struct Empty {
  static constexpr std::string_view record_name = "Empty";
  static constexpr auto fields() { return std::tuple{}; }
  bool operator==(const Empty&) const = default;
};

struct DrawingKeys {
  static constexpr std::string_view type_name = "Drawing";
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view body_key = "x-at";
};
using Drawing = TaggedUnion<DrawingKeys, Case<Mark::dot, Item>, Case<Mark::line, std::pair<Item, Item>>,
                            Case<Mark::none, Empty>>;

TEST(TaggedUnions, AreWrittenAsTheKindAndItsBody) {
  const std::pair<Drawing, std::string> cases[] = {
      {Drawing::make<Mark::dot>({.id = "a", .size = 2}), R"({"kind":"dot","x-at":{"id":"a","size":2}})"},
      {Drawing::make<Mark::line>({Item{.id = "a"}, Item{.id = "b"}}),
       R"({"kind":"line","x-at":[{"id":"a","size":null},{"id":"b","size":null}]})"},
      {Drawing::make<Mark::none>({}), R"({"kind":"none","x-at":{}})"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(write_text(value), text);
    EXPECT_EQ(to_value(value), nlohmann::json::parse(text));
  }
  EXPECT_EQ(Drawing::make<Mark::none>({}).tag(), Mark::none);
  EXPECT_EQ(Drawing::make<Mark::dot>({.id = "a"}), Drawing::make<Mark::dot>({.id = "a"}));
  EXPECT_NE(Drawing::make<Mark::dot>({.id = "a"}), Drawing::make<Mark::dot>({.id = "b"}));
}

TEST(TypeScriptTypes, ATaggedUnionIsOneObjectTypePerKindAfterWhatItNames) {
  TsModule types;
  EXPECT_EQ(types.type<std::vector<Drawing>>(), "Drawing[]");
  EXPECT_EQ(types.type<Drawing>(), "Drawing");
  EXPECT_EQ(types.text(), R"(export type Mark = 'dot' | 'line' | 'none';

export interface Item {
  id: string;
  size: number | null;
}

export interface Empty {
}

export type Drawing =
  | { kind: 'dot'; 'x-at': Item }
  | { kind: 'line'; 'x-at': [Item, Item] }
  | { kind: 'none'; 'x-at': Empty };
)");
  EXPECT_TRUE(types.conflicts().empty());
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
