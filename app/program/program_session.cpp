/*
 * Turns a signed-in device into a running session. The device's encryption is opened over its
 * stores and attached to the client, the snapshot account is put into the shared state, and only
 * then is the session itself started; a failed start takes that account out again. The
 * dependencies are shared by the starts made through one returned function.
 */
#include "app/program/program_session.h"

#include <boost/asio/this_coro.hpp>

#include "core/chat/message_hooks.h"
#include "core/session/start_session.h"
#include "core/snapshot/store_account.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/sync_context.h"

namespace brelk::app {
namespace {

constexpr std::string_view kCryptoStoreFile = "crypto.db";

// The encryption of one signed-in device with the stores it reads and writes, which must outlive it.
struct DeviceCrypto {
  // Members are destroyed last to first: the encryption, then the crypto store, then the account
  // stores. Another order would pull the stores from under a live encryption.
  std::shared_ptr<matrix::store::AccountStores> stores;
  std::unique_ptr<matrix::store::CryptoStore> store;
  std::unique_ptr<matrix::Encryption> encryption;
};

Result<std::shared_ptr<matrix::CryptoSeam>> open_device_crypto(const account::SignedIn& signed_in,
                                                               rt::Clock& clock) {
  auto owner = std::make_shared<DeviceCrypto>();
  owner->stores = signed_in.stores;
  auto store = matrix::store::CryptoStore::open(signed_in.folder / kCryptoStoreFile, signed_in.store_pass);
  if (!store) {
    return fail(std::move(store.error()).context("encryption store"));
  }
  owner->store = std::move(*store);
  auto encryption =
      matrix::Encryption::open(*signed_in.client, *owner->store, clock, &signed_in.stores->state());
  if (!encryption) {
    return fail(std::move(encryption.error()).context("encryption"));
  }
  owner->encryption = std::move(*encryption);
  // The aliasing constructor: the pointer leads to the encryption but owns the whole DeviceCrypto,
  // so the last copy to go takes the stores with it.
  return std::shared_ptr<matrix::CryptoSeam>(owner, owner->encryption.get());
}

rt::Task<Result<records::SessionStart>> start(std::shared_ptr<const ProgramSessionDeps> deps,
                                              state::Brelk brelk, account::SignedIn signed_in) {
  // Checked before a store is opened or the state touched, so a client without a session leaves
  // nothing behind.
  auto user_id = signed_in.client->user_id();
  if (!user_id) {
    co_return fail("the client holds no session");
  }
  auto crypto = open_device_crypto(signed_in, deps->clock);
  if (!crypto) {
    co_return fail(crypto.error());
  }
  // The static cast holds because open_device_crypto puts nothing but a matrix::Encryption behind
  // the seam. It comes before the next statement moves the pointer away.
  auto encryption = std::static_pointer_cast<matrix::Encryption>(*crypto);
  account::attach_sync(signed_in, std::move(*crypto));

  // The snapshot shows the recovery state last read (at the session start) or brought about (set-up,
  // recovery) by this device.
  std::weak_ptr<matrix::Encryption> known = encryption;
  auto account =
      std::make_shared<snapshot::SnapshotAccount>(signed_in.client, signed_in.stores, *user_id, [known] {
        // Held weakly so the snapshot account doesn't keep the encryption and its stores alive;
        // once they are gone the state reads as unknown.
        auto live = known.lock();
        return std::string(matrix::crypto::recovery_state_text(
            live ? live->known_recovery_state() : matrix::crypto::RecoveryState::unknown));
      });
  {
    // The inner block gives the lock back before the session start is awaited, as that call is
    // handed the same brelk.
    auto state = co_await brelk->lock();
    state->account = account;
  }

  const rt::Executor executor = co_await boost::asio::this_coro::executor;
  auto env =
      std::make_shared<chat::Env>(brelk, executor, deps->clock, deps->host, deps->rooms, deps->neighbours);
  // Named, not a temporary of the awaited call: g++ 12 may end such a temporary twice in a coroutine.
  session::SessionDeps session_deps{.host = deps->host,
                                    .messages = std::make_shared<chat::SessionMessages>(std::move(env)),
                                    .executor = executor,
                                    .clock = deps->clock,
                                    .supervisor = {},
                                    .upkeep = deps->upkeep};
  auto started = co_await session::start_session(brelk, signed_in.client, std::move(session_deps));
  if (!started) {
    auto state = co_await brelk->lock();
    // The lock was free during the start, so another account may have been put here meanwhile;
    // only the one this start stored is removed.
    if (state->account == account) {
      state->account.reset();
    }
    co_return fail(started.error());
  }
  co_return std::move(*started);
}

}  // namespace

account::StartSession program_start_session(ProgramSessionDeps deps) {
  auto shared = std::make_shared<const ProgramSessionDeps>(std::move(deps));
  // A plain lambda, not a coroutine: start takes its own copy of the shared pointer as a
  // parameter, so a session still starting keeps the dependencies even if this function object is
  // destroyed. The clock is only a reference in them and must outlive both.
  return [shared](state::Brelk brelk, account::SignedIn signed_in) {
    return start(shared, std::move(brelk), std::move(signed_in));
  };
}

}  // namespace brelk::app
