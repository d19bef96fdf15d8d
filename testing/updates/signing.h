#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::testing_updates {

// A throw-away Minisign key pair made with Debian's `minisign` in a temporary folder, and signatures
// made with it. Aborts the test process when minisign is missing or fails: the tests depend on it.
class TestSigner {
 public:
  TestSigner();
  ~TestSigner();
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;

  // The two-line public-key file text.
  const std::string& public_key_file() const { return public_key_file_; }
  // Its standard base64 encoding: the form the public-key setting holds.
  std::string public_key_setting() const;

  // The .minisig text for `data`. `legacy` signs the file itself instead of its BLAKE2b-512 hash.
  std::string sign(std::string_view data, std::string_view trusted_comment, bool legacy = false) const;

 private:
  std::filesystem::path dir_;
  std::string public_key_file_;
};

// Runs a program with arguments (no shell), its output discarded; answers its exit code (-1: not run).
int run_quietly(const std::vector<std::string>& argv);

std::string read_whole_file(const std::filesystem::path& path);
void write_whole_file(const std::filesystem::path& path, std::string_view data);

}  // namespace brelk::testing_updates
