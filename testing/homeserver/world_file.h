#pragma once

#include <filesystem>
#include <string>

#include "base/error/error.h"
#include "testing/homeserver/world.h"

namespace brelk::homeserver {

// The file a double keeps its world in between runs: read once at start, rewritten whole (a temporary
// file renamed over it, readable by its owner alone) whenever the world's content has changed.
class WorldFile {
 public:
  explicit WorldFile(std::filesystem::path path) : path_(std::move(path)) {}

  // Fills `world` from the file; false when there is no file yet. A file that cannot be read or holds
  // no saved world is an error: the world is not silently started empty over it.
  Result<bool> load(World& world);
  // Writes the world unless its content is what was last read or written.
  Result<void> save(const World& world);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string last_text_;
};

}  // namespace brelk::homeserver
