#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::os {

// One secret per (service, account), kept by the system's credential store.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Replaces any earlier secret of the entry.
  virtual Result<void> write(std::string_view service, std::string_view account, std::string_view secret) = 0;
  // nullopt when there is no such entry.
  virtual Result<std::optional<std::string>> read(std::string_view service, std::string_view account) = 0;
  // Removing an entry that does not exist succeeds.
  virtual Result<void> remove(std::string_view service, std::string_view account) = 0;
};

// The desktop's Secret Service (gnome-keyring, KWallet) over D-Bus.
std::unique_ptr<CredentialStore> make_secret_service_store();

// Keeps entries in memory only; for tests and for running without a keyring.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<void> write(std::string_view service, std::string_view account, std::string_view secret) override;
  Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override;
  Result<void> remove(std::string_view service, std::string_view account) override;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace brelk::os
