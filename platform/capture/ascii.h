#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace brelk::capture {

// Names from the system (modes, thread names, output names) compare without case for ASCII letters only.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace brelk::capture
