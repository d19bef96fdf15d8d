#pragma once

#include <filesystem>
#include <vector>

#include "base/error/error.h"
#include "core/route/entry_list.h"

namespace brelk::route {

// The last good entry list, kept as "entries.json" in the router's state folder so that a start with
// the homeserver out of reach still has somewhere to go. No folder: nothing is kept.
class EntryCache {
 public:
  explicit EntryCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The kept list, checked as strictly as a fresh one; empty when none is kept.
  Result<std::vector<Entry>> load() const;
  Result<void> save(const std::vector<Entry>& entries) const;

 private:
  std::filesystem::path file() const { return folder_ / "entries.json"; }

  std::filesystem::path folder_;
};

}  // namespace brelk::route
