#pragma once

#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

namespace brelk::matrix {
class Encryption;
}

namespace brelk::settings {

// A new account password of at least 8 characters, confirmed with the current one; with `logout_others`
// the server signs out every other device. This device stays signed in.
rt::Task<Result<void>> change_password(matrix::Client& client, std::string old_password,
                                       std::string new_password, bool logout_others);

// Deletes the account for good and asks the server to erase its data. The local session is the caller's.
rt::Task<Result<void>> deactivate_account(matrix::Client& client, std::string password);

// A new recovery key: replaces the existing one, or sets recovery up when there is none. Refused while this
// device lacks the account's secrets, which a new key would leave behind.
rt::Task<Result<std::string>> new_recovery_key(std::shared_ptr<matrix::Client> client,
                                               std::shared_ptr<matrix::Encryption> encryption,
                                               std::string password);

}  // namespace brelk::settings
