#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "platform/matrix/client.h"
#include "platform/os/credentials/credential_store.h"

namespace brelk::account {

inline constexpr std::string_view kCredentialService = "org.zorv.brelk";
inline constexpr std::string_view kCredentialAccount = "session";

// Compact JSON, keys in the order user_id, device_id, access_token[, refresh_token].
std::string session_text(const matrix::Session& session);
Result<matrix::Session> parse_session_text(std::string_view text);

// The saved-session record: keys dir, homeserver, session, store_pass (only when non-empty), v = 1.
nlohmann::json encode_saved_session(std::string_view homeserver, std::string_view dir,
                                    std::string_view session_text,
                                    std::optional<std::string_view> store_pass);
std::optional<std::string> json_get_store_pass(const nlohmann::json& record);

// The account's store folder under <app data>/accounts. Keys that would name no folder of their own
// (empty, "." or "..", after the replacements) are refused.
Result<std::filesystem::path> account_dir(std::string_view key);

// The account-folder key of a sign-in: the user text as typed, then "@" and the homeserver URL without
// its scheme, so the same user name on two homeservers keeps two folders.
std::string account_folder_key(std::string_view user, std::string_view homeserver_url);

// Writes the record into the credential store; a refusal is logged and otherwise ignored.
void save_session(os::CredentialStore& store, std::optional<matrix::Session> session,
                  std::string_view homeserver, std::string_view dir,
                  std::optional<std::string_view> store_pass);
void forget_saved_session(os::CredentialStore& store);
std::optional<std::filesystem::path> saved_session_dir(os::CredentialStore& store);

}  // namespace brelk::account
