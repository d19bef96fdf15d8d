/*
 * Checks what can be checked locally, then leaves the password confirmation to
 * `call_with_password` for the two account calls, or to `enable_recovery` when recovery is set up.
 * Failures come back as results, not exceptions.
 */
#include "core/settings/account_security.h"

#include "base/text/text.h"
#include "core/account/session/key_recovery.h"
#include "core/settings/password_call.h"
#include "platform/matrix/crypto/recovery.h"
#include "platform/matrix/encryption.h"

namespace brelk::settings {

using nlohmann::json;

rt::Task<Result<void>> change_password(matrix::Client& client, std::string old_password,
                                       std::string new_password, bool logout_others) {
  // Seven characters or fewer: the first seven are the whole text.
  constexpr std::size_t kTooShort = 7;
  // Byte lengths are compared to count characters: "новыйпар" is 16 bytes and its first seven
  // letters are 14, so it passes, while "1234567" gives 7 and 7 and is refused, as is an empty
  // text.
  if (text::first_scalars(new_password, kTooShort).size() == new_password.size()) {
    co_return fail("пароль короче 8 символов");
  }
  json body = {{"new_password", std::move(new_password)}, {"logout_devices", logout_others}};
  auto request = matrix::client_request("POST", {"account", "password"}, std::move(body));
  co_return co_await call_with_password(client, std::move(request), std::move(old_password));
}

rt::Task<Result<void>> deactivate_account(matrix::Client& client, std::string password) {
  json body = {{"erase", true}};
  auto request = matrix::client_request("POST", {"account", "deactivate"}, std::move(body));
  co_return co_await call_with_password(client, std::move(request), std::move(password));
}

rt::Task<Result<std::string>> new_recovery_key(std::shared_ptr<matrix::Client> client,
                                               std::shared_ptr<matrix::Encryption> encryption,
                                               std::string password) {
  // Without an encryption object the state is `unknown`, which passes both checks below and
  // reaches `enable_recovery`; so `encryption` is not null where it is dereferenced.
  const auto state = encryption ? encryption->known_recovery_state() : matrix::crypto::RecoveryState::unknown;
  if (state == matrix::crypto::RecoveryState::incomplete) {
    co_return fail(
        "на этом устройстве нет ключей: сначала введите прежний ключ восстановления или подтвердите "
        "устройство "
        "другим");
  }
  // Replacing a key does not use `password`; only setting recovery up does.
  if (state == matrix::crypto::RecoveryState::enabled) {
    auto key = co_await encryption->reset_recovery_key();
    if (!key) {
      co_return fail(std::move(key.error()).context("новый ключ восстановления"));
    }
    co_return std::move(*key);
  }
  co_return co_await account::enable_recovery(std::move(client), std::move(encryption), std::move(password));
}

}  // namespace brelk::settings
