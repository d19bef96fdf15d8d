#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brelk::env {

// The one way the program reads its environment (BRELK_* and the few standard variables it needs).
// The value is the raw bytes; callers that need text check it themselves.
std::optional<std::string> get(std::string_view name);

// True when the variable is set to a non-empty value other than "0".
bool flag(std::string_view name);

using Source = std::function<std::optional<std::string>(std::string_view)>;

// Replaces the environment for the lifetime of the guard (tests). Not thread-safe against readers
// running at the same time; install it before starting the code under test.
class ScopedSource {
 public:
  explicit ScopedSource(Source source);
  ~ScopedSource();
  ScopedSource(const ScopedSource&) = delete;
  ScopedSource& operator=(const ScopedSource&) = delete;

 private:
  Source previous_;
};

}  // namespace brelk::env
