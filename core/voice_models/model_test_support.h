/*
 * Reads test files from the build's model folder as raw bytes or floats, and makes gzip data and a
 * JSON number table in memory.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The small test models the build makes with the script in testdata/.
namespace brelk::voice_models::test_models {

inline std::filesystem::path folder() {
  return BRELK_TEST_MODELS;
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> bytes(const std::string& name) {
  std::ifstream in(folder() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<float> floats(const std::string& name) {
  std::vector<std::uint8_t> b = bytes(name);
  // Whole floats only: 10 bytes give 2 floats and the last 2 bytes are dropped.
  std::vector<float> out(b.size() / sizeof(float));
  std::memcpy(out.data(), b.data(), out.size() * sizeof(float));
  return out;
}

}  // namespace brelk::voice_models::test_models

#include <zlib.h>

namespace brelk::voice_models::test_models {

inline std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper. deflateBound is asked after this
  // call, so its worst case fits these settings and one deflate with Z_FINISH is enough.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// DPDFNet2's table: 481 levels in dB, then 96 starting values.
inline std::string normalisation_table() {
  std::string json = "[";
  for (int i = 0; i < 577; ++i) {
    // Entry 480 is -90.1; entry 481 starts again at 0.0047 and the last one is 0.0009.
    json += (i ? ", " : "") + std::to_string(i < 481 ? -32.5 - 0.12 * i : 0.0047 - 0.00004 * (i - 481));
  }
  return json + "]\n";
}

}  // namespace brelk::voice_models::test_models
