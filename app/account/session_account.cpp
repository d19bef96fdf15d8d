/*
 * Answers a session's questions about its account by forwarding to the core functions, with a new
 * encryption handle made from the given client for each recovery query.
 */
#include "app/account/session_account.h"

#include "core/account/session/key_recovery.h"
#include "core/state/app_files.h"
#include "platform/matrix/encryption.h"

namespace brelk::app {

rt::Task<std::string> SessionAccount::recovery_state_text(std::shared_ptr<matrix::Client> client) {
  co_return co_await account::recovery_state_text(matrix::device_encryption(client));
}

std::optional<std::filesystem::path> SessionAccount::status_file_path() {
  return state::status_file_path();
}

}  // namespace brelk::app
