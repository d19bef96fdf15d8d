#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::update {

// A SemVer 2.0.0 version: major.minor.patch, an optional pre-release part and optional build metadata.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre{};
  std::vector<std::string> build{};

  std::string to_string() const;
};

// Strict parse: no leading "v", no leading zeros in numbers or numeric pre-release identifiers, no empty
// identifiers. The error is the parser's own message.
Result<Version> parse_version(std::string_view text);

// SemVer precedence (major, minor, patch, then the pre-release part), with the build metadata as a last
// tie-break so that only identical versions compare equal.
std::strong_ordering compare(const Version& a, const Version& b);

inline bool operator==(const Version& a, const Version& b) {
  return compare(a, b) == 0;
}
inline std::strong_ordering operator<=>(const Version& a, const Version& b) {
  return compare(a, b);
}

}  // namespace brelk::update
