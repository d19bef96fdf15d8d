#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

namespace brelk::matrix {
class Encryption;
}

namespace brelk::account {

// Sets up key recovery: a cross-signing identity (the password answers the homeserver's authentication
// challenge, and is sent only then), secret storage and a key backup holding this device's room keys.
// Yields the new recovery key, which is neither logged nor kept. Errors: cross_signing_failed,
// key_backup_failed.
rt::Task<Result<std::string>> enable_recovery(std::shared_ptr<matrix::Client> client,
                                              std::shared_ptr<matrix::Encryption> encryption,
                                              std::string password);

// Unlocks the account's secrets on this device with a recovery key as the user typed or pasted it (blank
// at either end ignored). Yields the recovery state afterwards; any failure is recovery_key_wrong.
rt::Task<Result<std::string>> recover_with_key(std::shared_ptr<matrix::Client> client,
                                               std::shared_ptr<matrix::Encryption> encryption,
                                               std::string key);

// "unknown", "enabled", "disabled" or "incomplete"; "unknown" without encryption or when the state
// cannot be read.
rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Encryption> encryption);

}  // namespace brelk::account
