#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "base/error/error.h"
#include "testing/homeserver/world.h"
#include "testing/homeserver/world_journal.h"

namespace brelk::homeserver {

// Where a double keeps its world between runs, for its owner alone: the file is a journal (a header
// line, then the lines of world_journal.h) that each change appends its own lines to, rewritten whole
// only now and then to drop what later lines replaced; each media file is a file of its own in the
// folder "<file>.media", written once when it is stored. A file of the older format (the whole world in
// one JSON text, media inline) is read once and replaced by the journal.
class WorldFile {
 public:
  explicit WorldFile(std::filesystem::path path);

  // Fills `world` from the file; false when there is no file yet. A file that cannot be read or holds
  // no saved world is an error: the world is not silently started empty over it. A journal's last line
  // cut short by a crash is dropped (and cut from the file); every line before it counts.
  Result<bool> load(World& world);
  // Writes what changed since the last load or save.
  Result<void> save(const World& world);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path media_folder() const;

 private:
  Result<bool> load_journal(World& world, const std::string& text);
  Result<void> write_new_media(const World& world);
  Result<void> compact(const World& world);
  Result<void> append(const std::string& lines);

  std::filesystem::path path_;
  JournalMemory written_;
  std::set<std::string> media_on_disk_;
  std::uint64_t journal_size_ = 0;
  bool rewrite_ = true;  // no journal yet, or the last append may have left a torn line
};

}  // namespace brelk::homeserver
