/*
 * Checks that records built by derivation write the base's keys, whole or in part, and that the
 * TypeScript declarations list the same keys. Source is the base; Listed takes all its fields and
 * adds two, while TitleOnly takes one.
 */
#include "base/records/derived_record.h"

#include <gtest/gtest.h>

#include "base/records/typescript.h"

namespace brelk::records {
namespace {

struct Source {
  std::uint64_t id = 0;
  std::string title{};

  static constexpr std::string_view record_name = "Source";
  static constexpr auto fields() {
    return std::tuple{required("id", &Source::id), required("title", &Source::title)};
  }
};

struct Listed : Source {
  std::optional<std::string> thumb{};
  bool live = false;

  static constexpr std::string_view record_name = "Listed";
  static constexpr auto fields() {
    // The order of concatenation is the order of writing: base fields go first.
    return std::tuple_cat(fields_of<Listed, Source>(),
                          std::tuple{optional("thumb", &Listed::thumb), required("live", &Listed::live)});
  }
};

struct TitleOnly : Source {
  static constexpr std::string_view record_name = "TitleOnly";
  // The field is picked by position, so reordering Source::fields() would change which key is
  // written. The id is still a member of the object, only not written.
  static constexpr auto fields() { return on_derived<TitleOnly>(std::tuple{std::get<1>(Source::fields())}); }
};

TEST(DerivedRecord, CarriesTheBaseKeysFirstThenItsOwn) {
  const Listed listed{{7, "Editor"}, std::nullopt, true};
  EXPECT_EQ(write_text(listed), R"({"id":7,"title":"Editor","thumb":null,"live":true})");
  // Through a JSON value the keys are sorted, so "live" moves ahead of "thumb"; the empty optional
  // is still written as null.
  EXPECT_EQ(dump(to_value(listed)), R"({"id":7,"live":true,"thumb":null,"title":"Editor"})");
  EXPECT_EQ(write_text(TitleOnly{{3, "Screen"}}), R"({"title":"Screen"})");
}

TEST(DerivedRecord, IsDeclaredToThePageWithTheKeysItWrites) {
  TsModule types;
  // Asking for the array type is enough to have the element's interface declared in the text
  // below.
  EXPECT_EQ(types.type<std::vector<Listed>>(), "Listed[]");
  EXPECT_EQ(types.type<TitleOnly>(), "TitleOnly");
  EXPECT_EQ(types.text(),
            "export interface Listed {\n  id: number;\n  title: string;\n  thumb: string | null;\n  live: "
            "boolean;\n}\n\n"
            "export interface TitleOnly {\n  title: string;\n}\n");
  EXPECT_TRUE(types.conflicts().empty());
}

}  // namespace
}  // namespace brelk::records
