#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/error/error.h"

namespace brelk::fs {

// Replaces the file at `path` with `bytes` so that a reader (or a restart after a crash at any moment)
// sees either the old content or the new one, never a torn file: the bytes go to a temporary file
// beside it (the path's extension replaced by ".tmp"), are flushed to disk, and the temporary file is
// renamed over the target. The file is readable and writable by its owner alone.
Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view text);

// The whole content of a file.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace brelk::fs
