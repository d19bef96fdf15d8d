/*
 * Turns a signed-in session into the one keyring entry that survives a restart, and back again.
 * The session is first written as JSON text, and that text is then stored as a string inside an
 * outer record with the homeserver, the folder key and the store passphrase. Readers parse without
 * exceptions and treat text of the wrong shape as absent or as an error. The record keeps the
 * folder key rather than a path, so account_dir must go on mapping a given key to the same folder.
 */
#include "core/account/session/saved_session.h"

#include "base/fs/known_folders.h"
#include "base/log/log.h"

namespace brelk::account {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kLogTarget = "brelk_core::account";

}  // namespace

// Uses ordered_json because plain json sorts its keys, which would put access_token first.
std::string session_text(const matrix::Session& session) {
  ordered_json out;
  out["user_id"] = session.user_id;
  out["device_id"] = session.device_id;
  out["access_token"] = session.access_token;
  if (session.refresh_token) {
    out["refresh_token"] = *session.refresh_token;
  }
  return out.dump();
}

Result<matrix::Session> parse_session_text(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next check.
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object()) {
    return fail("saved session: not a JSON object");
  }
  matrix::Session session;
  // Fields are checked in this order and the first bad one is named: "{}" gives "missing user_id".
  // An empty string is accepted.
  for (auto [key, field] :
       {std::pair{"user_id", &session.user_id}, std::pair{"device_id", &session.device_id},
        std::pair{"access_token", &session.access_token}}) {
    auto it = parsed.find(key);
    if (it == parsed.end() || !it->is_string()) {
      return fail(std::string("saved session: missing ") + key);
    }
    *field = it->get<std::string>();
  }
  // Optional: a missing or non-string refresh token leaves the field unset instead of failing the
  // session.
  if (auto it = parsed.find("refresh_token"); it != parsed.end() && it->is_string()) {
    session.refresh_token = it->get<std::string>();
  }
  return session;
}

json encode_saved_session(std::string_view homeserver, std::string_view dir, std::string_view session_text,
                          std::optional<std::string_view> store_pass) {
  // A JSON value: its keys come out in sorted order (dir, homeserver, session, store_pass, v).
  json record = {{"v", 1}, {"homeserver", homeserver}, {"dir", dir}, {"session", session_text}};
  if (store_pass && !store_pass->empty()) {
    record["store_pass"] = *store_pass;
  }
  return record;
}

std::optional<std::string> json_get_store_pass(const json& record) {
  if (!record.is_object()) {
    return std::nullopt;
  }
  auto it = record.find("store_pass");
  // An empty passphrase reads as none, matching encode_saved_session, which leaves it out.
  if (it == record.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Replaces separators one for one, so "@alice:hs" becomes "_alice_hs". Different keys can meet in
// one folder: "a:b" and "a@b" both give "a_b".
Result<std::filesystem::path> account_dir(std::string_view key) {
  auto base = fs::app_data_dir();
  if (!base) {
    return fail(base.error());
  }
  std::string name(key);
  for (char& c : name) {
    if (c == '/' || c == ':' || c == '@' || c == '\\') {
      c = '_';
    }
  }
  // Checked after the replacement, when the name is a single path component: "a/.." has become
  // "a_.." and is accepted, while a bare ".." would still climb out of the accounts folder.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
    return fail("account folder: unusable account name");
  }
  return *base / "accounts" / name;
}

std::string account_folder_key(std::string_view user, std::string_view homeserver_url) {
  auto scheme = homeserver_url.find("://");
  std::string_view host =
      scheme == std::string_view::npos ? homeserver_url : homeserver_url.substr(scheme + 3);
  return std::string(user) + "@" + std::string(host);
}

void save_session(os::CredentialStore& store, std::optional<matrix::Session> session,
                  std::string_view homeserver, std::string_view dir,
                  std::optional<std::string_view> store_pass) {
  // Without a session the existing record stays as it is; it is not cleared.
  if (!session) {
    return;
  }
  json record = encode_saved_session(homeserver, dir, session_text(*session), store_pass);
  if (auto written = store.write(kCredentialService, kCredentialAccount, record.dump()); !written) {
    LOG_WARN("keyring: session not saved: {}", written.error().chain_text());
  }
}

void forget_saved_session(os::CredentialStore& store) {
  (void)store.remove(kCredentialService, kCredentialAccount);
}

std::optional<std::filesystem::path> saved_session_dir(os::CredentialStore& store) {
  auto text = store.read(kCredentialService, kCredentialAccount);
  if (!text || !*text) {
    return std::nullopt;
  }
  json record = json::parse(**text, nullptr, false);
  // contains comes before the index because operator[] on a non-const json object inserts a null
  // for a missing key.
  if (!record.is_object() || !record.contains("dir") || !record["dir"].is_string()) {
    return std::nullopt;
  }
  auto dir = account_dir(record["dir"].get<std::string>());
  if (!dir) {
    return std::nullopt;
  }
  return *dir;
}

}  // namespace brelk::account
