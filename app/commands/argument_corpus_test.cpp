// The argument fuzz target's seeds and a fixed set of mutations of each, run by every build: the same
// rules as under libFuzzer, where no fuzzing compiler is at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/commands/fuzz/read_arguments.h"

namespace brelk::commands {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The seed changed in one of the ways fuzzers change inputs; the same seed always gives the same list.
std::vector<std::vector<std::uint8_t>> mutations(const std::vector<std::uint8_t>& seed, std::uint32_t salt) {
  std::mt19937 random(salt);
  static constexpr std::string_view kPieces[] = {
      "[", "]", "{", "}", "\"", ",", ":", "null", "1e999", "-0", "\\u0000", "\xff", "[[[[[[[[", "{\"a\":"};
  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < 64 && !seed.empty(); ++i) {
    auto input = seed;
    const std::size_t at = 1 + random() % input.size();
    switch (random() % 5) {
      case 0:
        input.resize(at);  // cut short
        break;
      case 1:
        if (at < input.size()) {
          input[at] ^= static_cast<std::uint8_t>(1U << (random() % 8));
        }
        break;
      case 2: {
        auto piece = kPieces[random() % std::size(kPieces)];
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(std::min(at, input.size())), piece.begin(),
                     piece.end());
        break;
      }
      case 3:
        input[0] = static_cast<std::uint8_t>(random());  // the same body to another command
        break;
      default: {
        // A value wrapped many levels deep where one began.
        const std::size_t depth = 100 + random() % 400;
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(std::min(at, input.size())), depth, '[');
        input.insert(input.end(), depth, ']');
        break;
      }
    }
    out.push_back(std::move(input));
  }
  return out;
}

TEST(ArgumentCorpus, EverySeedAndItsMutationsAreReadOrRefusedNamingTheCommand) {
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(BRELK_ARGUMENT_CORPUS)) {
    const auto seed = read_file(entry.path());
    ++seeds;
    EXPECT_EQ(fuzz::read_arguments(seed.data(), seed.size()), "") << entry.path().filename();
    std::uint32_t salt = 0;
    for (char c : entry.path().filename().string()) {
      salt = salt * 31 + static_cast<unsigned char>(c);
    }
    for (const auto& input : mutations(seed, salt)) {
      EXPECT_EQ(fuzz::read_arguments(input.data(), input.size()), "")
          << entry.path().filename() << ": " << std::string(input.begin() + 1, input.end()).substr(0, 200);
    }
  }
  EXPECT_GT(seeds, 40u);
}

// Every command's reader is reached by some first byte.
TEST(ArgumentCorpus, TheFirstByteReachesEveryCommand) {
  EXPECT_EQ(fuzz::argument_readers().size(), command_specs().size());
  EXPECT_LE(fuzz::argument_readers().size(), 256u);
}

}  // namespace
}  // namespace brelk::commands
