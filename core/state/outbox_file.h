#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "core/state/outbox_item.h"

namespace brelk::state {

// Attachments larger than this stay in memory only.
inline constexpr std::uint64_t kMaxSavedAttachment = 104'857'600;

// <app data>/outbox/<user id with everything but ASCII letters, digits, '-' and '.' as '_'>.
std::optional<std::filesystem::path> outbox_dir(std::string_view user_id);

// The on-disk copy of one account's outbox: outbox.json plus a .bin copy of each attached file. A
// best-effort mirror of the outbox in memory, which stays authoritative; nothing here reports failures.
class OutboxFiles {
 public:
  // Writes the outbox when it changed since the last write (added or removed items, a status or the
  // length of an error). A write that failed is forgotten, so the next save tries it again.
  void save(const std::string& user_id, const std::string& device_id, const std::vector<OutboxItem>& items);
  // Appends the saved items not yet in `items`; returns how many.
  std::size_t load(const std::string& user_id, const std::string& device_id,
                   std::vector<OutboxItem>& items) const;
  // Forgets the signature (sign-out) so the next save acts.
  void reset();

 private:
  mutable std::mutex signature_mutex_;
  std::string signature_;
};

// Removes the account's outbox folder with everything in it.
Result<void> delete_outbox_file(std::string_view user_id);

}  // namespace brelk::state
