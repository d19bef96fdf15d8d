/*
 * Keeps secrets in a map under the pair of service and account, for as long as the object lives.
 * The three methods hold the same mutex for their whole body, so calls from several threads take
 * turns.
 */
#include "platform/os/credentials/credential_store.h"

namespace brelk::os {

Result<void> MemoryCredentialStore::write(std::string_view service, std::string_view account,
                                          std::string_view secret) {
  std::lock_guard lock(mutex_);
  entries_[{std::string(service), std::string(account)}] = secret;
  return {};
}

Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view service,
                                                               std::string_view account) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find({std::string(service), std::string(account)});
  if (it == entries_.end()) {
    // A missing entry is a success without a value, not an error; a stored empty string still
    // comes back as a value.
    return std::optional<std::string>();
  }
  return std::optional<std::string>(it->second);
}

Result<void> MemoryCredentialStore::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  // Erasing an absent key does nothing, so a repeated removal succeeds.
  entries_.erase({std::string(service), std::string(account)});
  return {};
}

}  // namespace brelk::os
