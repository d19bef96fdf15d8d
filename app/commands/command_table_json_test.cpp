/*
 * Compares the exported files with what the linked code produces, then the checked-in copies with
 * those exports. The order matters: a stale export stops the test before the copy is judged
 * against it. Rows are matched by name, so a failure can say which command differs.
 */
#include "app/commands/command_table_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/page_types.h"

namespace brelk::commands {
namespace {

using nlohmann::json;

// A file that can't be opened yields an empty string, which then fails the comparison in the
// caller.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Of two rows with the same name the later one wins, and a row without a name makes `at` throw.
std::map<std::string, json> by_name(const json& table) {
  std::map<std::string, json> rows;
  for (const json& row : table) {
    rows[row.at("name").get<std::string>()] = row;
  }
  return rows;
}

TEST(CommandTableJson, OneCommandALineInTableOrder) {
  auto specs = command_specs();
  std::string text = command_table_text(specs);
  json table = json::parse(text);
  ASSERT_EQ(table.size(), specs.size());
  EXPECT_EQ(table[0]["name"], specs[0].name);
  // One newline per row, plus one each after the opening and closing brackets: 198 rows give 200.
  EXPECT_EQ(std::ranges::count(text, '\n'), static_cast<std::ptrdiff_t>(specs.size() + 2));
  auto rows = by_name(table);
  EXPECT_EQ(rows.at("brelk_frame"),
            json::parse(R"({"name":"brelk_frame","mode":"task","body":"json","answer":"bytes","keys":[
              {"name":"id","optional":false,"type":"unsigned_integer"},
              {"name":"after","optional":false,"type":"unsigned_integer"}]})"));
  EXPECT_EQ(rows.at("brelk_space_avatar")["body"], "raw_or_empty");
  EXPECT_EQ(rows.at("brelk_ui_ready")["mode"], "sync");
}

// The front-end's tests read the copy in web/src/bridge: it must be what the build exports.
TEST(CommandTableJson, TheFrontEndCopyEqualsTheExportedTable) {
  std::string exported = read_file(BRELK_EXPORTED_COMMANDS);
  ASSERT_EQ(exported, command_table_text(command_specs()))
      << "the export at " BRELK_EXPORTED_COMMANDS " is stale";
  std::string copy = read_file(BRELK_CHECKED_IN_COMMANDS);
  if (copy == exported) {
    return;
  }
  // With exceptions turned off, malformed text parses to a discarded value, which is not an array
  // and so fails the next check.
  json kept_table = json::parse(copy, nullptr, false);
  ASSERT_TRUE(kept_table.is_array()) << BRELK_CHECKED_IN_COMMANDS " is not a JSON array";
  auto expected = by_name(json::parse(exported));
  auto found = by_name(kept_table);
  for (const auto& [name, row] : expected) {
    auto kept = found.find(name);
    if (kept == found.end()) {
      ADD_FAILURE() << name << " is missing from the copy";
    } else if (kept->second != row) {
      ADD_FAILURE() << name << " differs: " << kept->second.dump() << " instead of " << row.dump();
    }
  }
  for (const auto& [name, row] : found) {
    if (!expected.contains(name)) {
      ADD_FAILURE() << name << " is not in the table";
    }
  }
  // Reached whenever the texts differ, even if no row was reported above, as when only the spacing
  // or the order of rows changed.
  ADD_FAILURE() << "copy " BRELK_EXPORTED_COMMANDS " over " BRELK_CHECKED_IN_COMMANDS;
}

// The page types its answers and events from the copy in web/src/bridge: it must be the export.
TEST(PageTypes, TheFrontEndCopyEqualsTheExportedTypes) {
  const PageTypes types = page_types();
  EXPECT_EQ(types.conflicts, std::vector<std::string>{});
  ASSERT_EQ(read_file(BRELK_EXPORTED_PAGE_TYPES), types.text)
      << "the export at " BRELK_EXPORTED_PAGE_TYPES " is stale";
  EXPECT_EQ(read_file(BRELK_CHECKED_IN_PAGE_TYPES), types.text)
      << "copy " BRELK_EXPORTED_PAGE_TYPES " over " BRELK_CHECKED_IN_PAGE_TYPES;
}

}  // namespace
}  // namespace brelk::commands
