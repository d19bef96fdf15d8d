/*
 * Checks what the microphone memory accepts from its file and what it writes back. Each case works
 * in its own temporary folder and goes through the public load, lookup and remember calls,
 * comparing either the answers or the exact text of the saved file.
 */
#include "core/audio/mic_mode_memory.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/fs/atomic_file.h"
#include "base/log/test_temp_dir.h"

namespace brelk::audio_engine {
namespace {

std::filesystem::path file_in(const std::filesystem::path& dir) {
  return dir / std::string(MicModeMemory::kFileName);
}

TEST(MicModeMemory, ReadsOnlyTheFirst64KnownMembers) {
  log::testing_support::TempDir dir;
  nlohmann::json file = nlohmann::json::object();
  for (int i = 0; i < 70; ++i) {
    // The leading zero makes the JSON object's key order match the numeric order, so the first 64
    // members are mic00 to mic63.
    file["mic" + std::string(i < 10 ? "0" : "") + std::to_string(i)] = "raw";
  }
  // Wrong case and a wrong type are both refused, yet these members still use up places: mic63 is
  // the last one read although two before it were dropped.
  file["mic00"] = "Raw";
  file["mic01"] = true;
  file["mic02"] = "plain";
  ASSERT_TRUE(fs::write_file_atomic(file_in(dir.path()), file.dump()));
  MicModeMemory memory;
  memory.load(dir.path());
  EXPECT_FALSE(memory.remembered("mic00"));
  EXPECT_FALSE(memory.remembered("mic01"));
  EXPECT_EQ(memory.remembered("mic02"), MicMode::Plain);
  EXPECT_EQ(memory.remembered("mic63"), MicMode::Raw);
  EXPECT_FALSE(memory.remembered("mic64"));
  EXPECT_FALSE(memory.remembered(""));
}

TEST(MicModeMemory, AnEmptyNameIsNeverRememberedEvenFromTheFile) {
  log::testing_support::TempDir dir;
  // The bad key stands beside a good one, to show that it is skipped without losing the rest.
  ASSERT_TRUE(fs::write_file_atomic(file_in(dir.path()), R"({"": "raw", "a": "plain"})"));
  MicModeMemory memory;
  memory.load(dir.path());
  EXPECT_FALSE(memory.remembered(""));
  EXPECT_EQ(memory.remembered("a"), MicMode::Plain);
  memory.remember("", MicMode::Raw);
  EXPECT_FALSE(memory.remembered(""));
}

TEST(MicModeMemory, MalformedFilesReadAsNothing) {
  // An array instead of an object, text after a complete object, and an object cut short.
  for (std::string text : {"[\"raw\"]", "{\"a\": \"raw\"} trailing", "{"}) {
    log::testing_support::TempDir dir;
    ASSERT_TRUE(fs::write_file_atomic(file_in(dir.path()), text));
    MicModeMemory memory;
    memory.load(dir.path());
    EXPECT_FALSE(memory.remembered("a")) << text;
  }
}

// Every save lands whole (temporary file and rename) and in order; the last one is written before the
// memory goes; the 65th microphone forgets the others.
TEST(MicModeMemory, SavesTheLastMapSortedAndForgetsAllAt65) {
  log::testing_support::TempDir dir;
  {
    // The inner scope destroys the memory before the file is read, which brings out the last save.
    MicModeMemory memory;
    memory.load(dir.path());
    for (int i = 0; i < 64; ++i) {
      memory.remember("mic " + std::to_string(i), MicMode::Raw);
    }
    // The 65th name clears the 64 before it, and "alpha" then joins it. Adding them in reverse
    // order shows that the file is sorted.
    memory.remember("zeta", MicMode::Plain);
    memory.remember("alpha", MicMode::Raw);
  }
  auto text = fs::read_file(file_in(dir.path()));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\n  \"alpha\": \"raw\",\n  \"zeta\": \"plain\"\n}");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), std::string(MicModeMemory::kFileName)) << "no temporary file left";
  }
}

}  // namespace
}  // namespace brelk::audio_engine
