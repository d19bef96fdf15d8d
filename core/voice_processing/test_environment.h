#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/env/env.h"

namespace brelk::voice_processing::testing_support {

// Replaces the environment by exactly these variables while the guard lives.
inline env::ScopedSource environment(std::map<std::string, std::string> values) {
  return env::ScopedSource([values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional(it->second);
  });
}

}  // namespace brelk::voice_processing::testing_support
