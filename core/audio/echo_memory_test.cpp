/*
 * Tests the echo memory against real files in temporary folders, with the environment replaced so
 * that outside variables cannot interfere. Saving happens on the memory's own thread, so the tests
 * put each memory in a block of its own: leaving the block waits for the last write, and only then
 * is the file looked at.
 */
#include "core/audio/echo_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"
#include "base/log/test_temp_dir.h"

namespace brelk::audio_engine {
namespace {

std::filesystem::path file_in(const std::filesystem::path& dir) {
  return dir / std::string(EchoMemory::kFileName);
}

// The map is moved into the closure, so the values live as long as the returned source. Names not
// in the map read as unset.
env::ScopedSource environment(std::map<std::string, std::string> values) {
  return env::ScopedSource([values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional(it->second);
  });
}

TEST(EchoMemory, ReadsOnlyTheFirst64MembersWithAVerdict) {
  auto env = environment({});
  log::testing_support::TempDir dir;
  nlohmann::json file = nlohmann::json::object();
  for (int i = 0; i < 70; ++i) {
    // The leading zero makes byte order equal number order, so out63 is the 64th member and out64
    // the 65th.
    file["out" + std::string(i < 10 ? "0" : "") + std::to_string(i)] = "noecho";
  }
  // A wrong spelling and a value that is no string are skipped but still use up two of the 64
  // places.
  file["out00"] = "Echo";
  file["out01"] = true;
  file["out02"] = "echo";
  ASSERT_TRUE(fs::write_file_atomic(file_in(dir.path()), file.dump()));
  EchoMemory memory;
  memory.load(dir.path());
  EXPECT_FALSE(memory.echo_start_hint("out00"));
  EXPECT_FALSE(memory.echo_start_hint("out01"));
  EXPECT_EQ(memory.echo_start_hint("out02"), EchoResult::Echo);
  EXPECT_EQ(memory.echo_start_hint("out63"), EchoResult::NoEcho);
  EXPECT_FALSE(memory.echo_start_hint("out64"));
}

TEST(EchoMemory, MalformedOrTruncatedFilesReadAsNothing) {
  auto env = environment({});
  // In turn: valid JSON that is no object, text after the object, an object cut off before its
  // end, and an empty file. The middle two name "a" with a good word, which must not be picked up.
  for (std::string text : {"[\"echo\"]", "{\"a\": \"echo\"} trailing", "{\"a\": \"echo\"", ""}) {
    log::testing_support::TempDir dir;
    ASSERT_TRUE(fs::write_file_atomic(file_in(dir.path()), text));
    EchoMemory memory;
    memory.load(dir.path());
    EXPECT_FALSE(memory.echo_start_hint("a")) << text;
  }
}

TEST(EchoMemory, TheHintVariableWinsOnlyWhenSpelledExactly) {
  log::testing_support::TempDir dir;
  {
    // Leaves a file with "speakers" as echo for the cases below; the environment goes with the
    // block, so each case can set its own.
    auto env = environment({});
    EchoMemory memory;
    memory.load(dir.path());
    memory.remember_echo_result("speakers", EchoResult::Echo);
  }
  struct Case {
    std::optional<std::string> hint;
    std::string output;
    std::optional<EchoResult> expected;
  };
  // A hint spelled exactly answers even for an empty or unknown output. "ECHO" is ignored, so the
  // remembered echo for "speakers" shows through, and "NoEcho" leaves the unknown output without
  // an answer.
  for (const auto& c : std::vector<Case>{{"noecho", "", EchoResult::NoEcho},
                                         {"noecho", "speakers", EchoResult::NoEcho},
                                         {"echo", "other", EchoResult::Echo},
                                         {"ECHO", "speakers", EchoResult::Echo},
                                         {"NoEcho", "other", std::nullopt},
                                         {std::nullopt, "", std::nullopt}}) {
    auto env = c.hint ? environment({{"BRELK_AEC_HINT", *c.hint}}) : environment({});
    EchoMemory memory;
    memory.load(dir.path());
    EXPECT_EQ(memory.echo_start_hint(c.output), c.expected) << c.hint.value_or("unset") << " " << c.output;
  }
}

TEST(EchoMemory, AnUnchangedVerdictWritesNothing) {
  auto env = environment({});
  log::testing_support::TempDir dir;
  {
    EchoMemory memory;
    memory.load(dir.path());
    memory.remember_echo_result("speakers", EchoResult::Echo);
  }
  ASSERT_TRUE(std::filesystem::exists(file_in(dir.path())));
  {
    EchoMemory memory;
    memory.load(dir.path());
    // With the file removed after loading, any write would bring it back. The same verdict again,
    // and the call that only fills in unknown outputs, must both leave it absent.
    std::filesystem::remove(file_in(dir.path()));
    memory.remember_echo_result("speakers", EchoResult::Echo);
    memory.remember_no_echo_if_unknown("speakers");
  }
  EXPECT_FALSE(std::filesystem::exists(file_in(dir.path())));
  {
    EchoMemory memory;
    memory.remember_echo_result("speakers", EchoResult::Echo);  // no folder: remembered, never written
    EXPECT_EQ(memory.echo_start_hint("speakers"), EchoResult::Echo);
  }
  EXPECT_FALSE(std::filesystem::exists(file_in(dir.path())));
}

TEST(EchoMemory, SavesInOrderWholeAndForgetsAllAt65) {
  auto env = environment({});
  log::testing_support::TempDir dir;
  {
    EchoMemory memory;
    memory.load(dir.path());
    for (int i = 0; i < 64; ++i) {
      memory.remember_echo_result("out " + std::to_string(i), EchoResult::Echo);
    }
    // The 65th name clears the 64 before it, so the map now holds only "zeta".
    memory.remember_echo_result("zeta", EchoResult::NoEcho);
    // "alpha" is unknown and becomes "noecho"; the next call finds "zeta" known and changes
    // nothing; the last turns "alpha" into "echo".
    memory.remember_no_echo_if_unknown("alpha");
    memory.remember_no_echo_if_unknown("zeta");
    memory.remember_echo_result("alpha", EchoResult::Echo);
  }
  auto text = fs::read_file(file_in(dir.path()));
  ASSERT_TRUE(text);
  // "alpha" comes first although "zeta" was stored first, because the keys are sorted when
  // written.
  EXPECT_EQ(*text, "{\n  \"alpha\": \"echo\",\n  \"zeta\": \"noecho\"\n}");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), std::string(EchoMemory::kFileName)) << "no temporary file left";
  }
}

TEST(EchoMemory, TheStateFolderVariableServesUntilTheStateIsLoaded) {
  log::testing_support::TempDir early;
  log::testing_support::TempDir app_data;
  ASSERT_TRUE(fs::write_file_atomic(file_in(early.path()), R"({"a": "echo", "b": "noecho"})"));
  ASSERT_TRUE(fs::write_file_atomic(file_in(app_data.path()), R"({"b": "echo"})"));
  auto env = environment({{"BRELK_AUDIO_STATE_DIR", early.path().string()}});
  {
    EchoMemory memory;
    // The folder from the variable is read while the memory is constructed, before any load().
    EXPECT_EQ(memory.echo_start_hint("a"), EchoResult::Echo);
    memory.load(app_data.path());
    // Loading merges: "a" is missing from the second file and stays, while "b" is replaced by that
    // file's word.
    EXPECT_EQ(memory.echo_start_hint("a"), EchoResult::Echo);
    EXPECT_EQ(memory.echo_start_hint("b"), EchoResult::Echo);
    memory.remember_echo_result("c", EchoResult::NoEcho);
  }
  auto saved = nlohmann::json::parse(*fs::read_file(file_in(app_data.path())));
  // The save goes to the loaded folder and holds the whole merged map, not only the newly stored
  // "c".
  EXPECT_EQ(saved, nlohmann::json::parse(R"({"a": "echo", "b": "echo", "c": "noecho"})"));
}

}  // namespace
}  // namespace brelk::audio_engine
