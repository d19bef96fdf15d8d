/*
 * Takes a signed-in client into service and prepares what a session needs: its client, its local
 * folder and stores, and the default homeserver. A sign-in resets the folder before it opens fresh
 * stores there; the session start then attaches the sync side and publishes the client in the
 * shared state.
 */
#include "core/account/session/account_context.h"

#include "base/env/env.h"
#include "base/fs/private_folder.h"
#include "platform/matrix/sync_context.h"

namespace brelk::account {

namespace {
constexpr std::string_view kMakerHomeserver = "https://matrix.zorv.app";
}

void attach_sync(SignedIn& signed_in, std::shared_ptr<matrix::CryptoSeam> crypto) {
  auto sync = std::make_shared<matrix::SyncContext>(signed_in.stores, std::move(crypto));
  // The first sync is moved out of signed_in, so it can be handed over once; the context gets it
  // before the client gets the context.
  sync->hand_over_first_sync(std::move(signed_in.first_sync));
  signed_in.client->attach_sync(std::move(sync));
}

rt::Task<Result<records::SessionStart>> store_signed_in_client(state::Brelk brelk, SignedIn signed_in) {
  auto user_id = signed_in.client->user_id();
  // Checked before anything is attached, so a client without a session leaves the state as it was.
  if (!user_id) {
    co_return fail("the client holds no session");
  }
  attach_sync(signed_in);
  {
    // The lock covers just the two assignments and comes after attach_sync, so whoever reads the
    // client from the state finds its stores attached.
    auto state = co_await brelk->lock();
    state->client = signed_in.client;
    state->session_started_ms = state::now_ms();
  }
  co_return records::SessionStart{.user_id = *user_id, .recovery = "unknown"};
}

std::shared_ptr<matrix::Client> session_client(const AccountContext& context, std::string homeserver_url) {
  // Must come before the URL is moved into the client below.
  context.router.watch_homeserver(homeserver_url);
  return std::make_shared<matrix::Client>(context.matrix_http, std::move(homeserver_url),
                                          matrix::RequestConfig{}, context.sleep);
}

Result<void> reset_account_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that does not exist is no error for remove_all, so a first sign-in passes here.
  std::filesystem::remove_all(folder, error);
  if (error) {
    return fail(Error(error.message()).context("clean store " + folder.string()));
  }
  if (error = fs::create_private_folder(folder); error) {
    return fail(Error(error.message()).context("store dir " + folder.string()));
  }
  return {};
}

Result<std::shared_ptr<matrix::store::AccountStores>> open_account_stores(const std::filesystem::path& folder,
                                                                          std::string_view store_pass) {
  auto stores = matrix::store::AccountStores::open(folder, store_pass);
  if (!stores) {
    return fail(std::move(stores.error()).context("matrix client"));
  }
  return std::shared_ptr<matrix::store::AccountStores>(std::move(*stores));
}

std::string default_homeserver_url() {
  auto configured = env::get("BRELK_HOMESERVER");
  // A variable that is set but empty counts as unset.
  if (configured && !configured->empty()) {
    return *configured;
  }
  return std::string(kMakerHomeserver);
}

}  // namespace brelk::account
