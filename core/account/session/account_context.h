#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/own/shared.h"
#include "base/records/account.h"
#include "base/runtime/executor.h"
#include "core/account/session/account_service.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"
#include "platform/matrix/asked_sync.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/os/credentials/credential_store.h"

namespace brelk::account {

// The display name of the devices this program signs in or registers.
inline constexpr std::string_view kDeviceName = "Brelk";

// A client whose login session is in place, with the account's local stores opened.
struct SignedIn {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<matrix::store::AccountStores> stores;
  // Where the stores live and their passphrase: the encryption store is opened beside them.
  std::filesystem::path folder;
  std::string store_pass;
  // The session's first sync, already on its way (a new device's or a restored one's); none for a
  // registered session.
  std::shared_ptr<matrix::AskedSync> first_sync{};
};

// Attaches the sync side to the signed-in client: its stores, its encryption (none: the session runs
// without it) and the first sync already asked for it.
void attach_sync(SignedIn& signed_in, std::shared_ptr<matrix::CryptoSeam> crypto = nullptr);

// Brings a signed-in client into service and answers the session-start record. Every way into a session
// (sign-in, registration, restore) ends here.
using StartSession = std::function<rt::Task<Result<records::SessionStart>>(state::Brelk, SignedIn)>;

// The least session start: the client, with its stores attached, goes into the state (replacing any
// earlier one) with the start time; the recovery state is not known yet.
rt::Task<Result<records::SessionStart>> store_signed_in_client(state::Brelk brelk, SignedIn signed_in);

// Leaves a running call on sign-out; its outcome is not looked at.
using LeaveVoice = std::function<rt::Task<void>(std::shared_ptr<state::VoiceSessionHandle>)>;

// What the sign-in and account flows need from the program.
struct AccountContext {
  Shared<os::CredentialStore> keyring;
  // The transport of the Matrix clients the flows build.
  Shared<http::Sender> matrix_http;
  // A new HTTP client for each direct account-service request.
  HttpFactory account_http;
  StartSession start_session = store_signed_in_client;
  LeaveVoice leave_voice;
  matrix::Sleep sleep = matrix::real_sleep();
  // The homeserver a blank address stands for.
  std::string default_homeserver;
  // Told the homeserver of every session client, whose direct path it then probes.
  state::RouterLink& router;
};

// The Matrix client of a session: the homeserver URL used as it is, the session's request settings. The
// router watches that homeserver's path from now on.
std::shared_ptr<matrix::Client> session_client(const AccountContext& context, std::string homeserver_url);

// Empties the account folder and creates it again ("clean store <path>", "store dir <path>").
Result<void> reset_account_folder(const std::filesystem::path& folder);

// Opens the stores of a fresh account folder for a client that has just signed in.
Result<std::shared_ptr<matrix::store::AccountStores>> open_account_stores(const std::filesystem::path& folder,
                                                                          std::string_view store_pass);

// The homeserver a blank sign-in address stands for: BRELK_HOMESERVER, else the maker's.
std::string default_homeserver_url();

}  // namespace brelk::account
