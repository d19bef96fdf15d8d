/*
 * Turns key recovery on, and opens it again with a recovery key, on top of the session's
 * encryption object. Enabling first makes sure a cross-signing identity exists, answering the
 * homeserver's password challenge if one comes, and then yields the new recovery key. Recovering
 * yields the recovery state as text. Failures reach the caller as coded errors, except a missing
 * client or encryption when enabling, which stays a plain one.
 */
#include "core/account/session/key_recovery.h"

#include "base/error/codes.h"
#include "base/text/text.h"
#include "platform/matrix/encryption.h"

namespace brelk::account {

namespace {

Error no_encryption() {
  return Error("end-to-end encryption is not running for this session");
}

// Cross-signing first: the secrets put into storage include its private keys.
rt::Task<Result<void>> ensure_cross_signing(matrix::Encryption& encryption, const std::string& password) {
  // Tried without credentials first: an empty result means nothing more is needed, while a
  // challenge carries the session that the password answer must name.
  auto first = co_await encryption.bootstrap_cross_signing_if_needed(std::nullopt);
  if (!first) {
    co_return fail(codes::cross_signing_failed.make(first.error().chain_text()));
  }
  if (!*first) {
    co_return Result<void>();
  }
  auto second = co_await encryption.bootstrap_cross_signing_if_needed(
      encryption.password_auth(password, (*first)->session));
  if (!second) {
    co_return fail(codes::cross_signing_failed.make().caused_by(std::move(second.error())));
  }
  // A second challenge is no error to the library, but it means that the password was refused.
  if (*second) {
    co_return fail(codes::cross_signing_failed.make().caused_by(
        Error("[401] the homeserver did not take the password")));
  }
  co_return Result<void>();
}

}  // namespace

rt::Task<Result<std::string>> enable_recovery(std::shared_ptr<matrix::Client> client,
                                              std::shared_ptr<matrix::Encryption> encryption,
                                              std::string password) {
  if (!client || !encryption) {
    co_return fail(no_encryption());
  }
  // The callee takes references; they stay valid across its waits because this coroutine's frame
  // owns the pointer and the password.
  if (auto cross_signed = co_await ensure_cross_signing(*encryption, password); !cross_signed) {
    co_return fail(std::move(cross_signed.error()));
  }
  // The identity is in place now, so the library's own cross-signing step has nothing to ask for.
  auto key = co_await encryption->enable_recovery(std::nullopt);
  if (!key) {
    co_return fail(codes::key_backup_failed.make().caused_by(std::move(key.error())));
  }
  co_return std::move(*key);
}

rt::Task<Result<std::string>> recover_with_key(std::shared_ptr<matrix::Client> client,
                                               std::shared_ptr<matrix::Encryption> encryption,
                                               std::string key) {
  if (!client || !encryption) {
    co_return fail(codes::recovery_key_wrong.make(no_encryption().chain_text()));
  }
  // A pasted key often brings blanks or a line break at its ends; those inside it are left alone.
  auto recovered = co_await encryption->recover(std::string(text::trim_white_space(key)));
  if (!recovered) {
    co_return fail(codes::recovery_key_wrong.make(recovered.error().chain_text()));
  }
  co_return co_await recovery_state_text(std::move(encryption));
}

rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Encryption> encryption) {
  if (!encryption) {
    co_return "unknown";
  }
  // A state that cannot be read is shown as unknown, so a recovery that succeeded is not reported
  // as failed.
  auto state = co_await encryption->recovery_state();
  co_return std::string(
      matrix::crypto::recovery_state_text(state ? *state : matrix::crypto::RecoveryState::unknown));
}

}  // namespace brelk::account
