#include "core/route/entry_cache.h"

#include "base/fs/atomic_file.h"

namespace brelk::route {

Result<std::vector<Entry>> EntryCache::load() const {
  std::error_code missing;
  if (folder_.empty() || !std::filesystem::exists(file(), missing)) {
    return std::vector<Entry>{};
  }
  auto text = fs::read_file(file());
  if (!text) {
    return fail(std::move(text.error()));
  }
  return parse_entry_list(*text);
}

Result<void> EntryCache::save(const std::vector<Entry>& entries) const {
  if (folder_.empty()) {
    return {};
  }
  return fs::write_file_atomic(file(), entry_list_text(entries));
}

}  // namespace brelk::route
