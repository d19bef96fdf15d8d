#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Builds the small test models with the script beside the tests, once per test program, in a temporary
// folder.
namespace brelk::voice_models::test_models {

inline const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("brelk-voice-models-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    for (const char* kind : {"vad", "nsnet2", "dpdfnet2", "gru_layer", "dfn"}) {
      std::string command = std::string(BRELK_PYTHON) + " " + BRELK_MODEL_SCRIPTS + "/make_models.py " +
                            kind + " " + d.string();
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return d;
  }();
  return dir;
}

inline std::vector<std::uint8_t> bytes(const std::string& name) {
  std::ifstream in(folder() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<float> floats(const std::string& name) {
  std::vector<std::uint8_t> b = bytes(name);
  std::vector<float> out(b.size() / sizeof(float));
  std::memcpy(out.data(), b.data(), out.size() * sizeof(float));
  return out;
}

}  // namespace brelk::voice_models::test_models
