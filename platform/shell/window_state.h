#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error/error.h"

namespace brelk::shell {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

// What is saved of a window: size, position and maximized state, nothing else.
struct SavedGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

// The file is one JSON object with a member per window label.
std::optional<SavedGeometry> load_window_state(const std::filesystem::path& file, std::string_view label);

// True when the file reads, is a JSON object and has a member with that label.
bool has_window_state(const std::filesystem::path& file, std::string_view label);

// Replaces the label's member, keeping the others; written atomically.
Result<void> save_window_state(const std::filesystem::path& file, std::string_view label,
                               const SavedGeometry& geometry);

}  // namespace brelk::shell
