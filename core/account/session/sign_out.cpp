#include "core/account/session/sign_out.h"

#include "base/log/log.h"
#include "core/account/session/saved_session.h"
#include "core/state/outbox_file.h"
#include "platform/matrix/sync_context.h"

namespace brelk::account {
namespace {
constexpr std::string_view kLogTarget = "brelk_core::account";
}

rt::Task<Result<void>> sign_out(const AccountContext& context, state::Brelk brelk) {
  auto key_store = saved_session_dir(*context.keyring);
  forget_saved_session(*context.keyring);

  state::SignedOut taken;
  {
    auto state = co_await brelk->lock();
    if (state->client) {
      if (auto user_id = state->client->user_id()) {
        (void)state::delete_outbox_file(*user_id);
      }
    }
    taken = state::sign_out_state(*state);
  }
  // The session's tasks ended with the state; its room updates and handlers end here.
  if (taken.client) {
    if (auto sync = taken.client->sync_context()) {
      // A session that was not remembered has no saved record naming its folder: its stores name it.
      if (!key_store) {
        key_store = sync->stores().folder();
      }
      sync->close();
    }
  }

  if (taken.voice && context.leave_voice) {
    co_await context.leave_voice(taken.voice);
  }
  taken.voice.reset();

  Result<void> outcome;
  if (taken.client) {
    Result<void> ended = co_await taken.client->logout();
    if (!ended) {
      outcome = fail(std::move(ended.error()).context("logout"));
    }
    taken.client.reset();
  }

  if (key_store) {
    std::error_code error;
    std::filesystem::remove_all(*key_store, error);
    if (error) {
      LOG_WARN("logout: key store not removed: {}", error.message());
    }
  }
  co_return outcome;
}

}  // namespace brelk::account
