// Cross-signing, key backup and recovery of the Encryption class.

#include "base/log/log.h"
#include "base/text/base64.h"
#include "platform/matrix/crypto/backup.h"
#include "platform/matrix/crypto/signed_json.h"
#include "platform/matrix/encryption.h"

namespace brelk::matrix {
namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::crypto::backups";
constexpr std::string_view kBackupVersionSecret = "m.megolm_backup.v1.version";
constexpr std::string_view kDefaultKeyType = "m.secret_storage.default_key";

// Only a flow that needs the password and nothing else counts. Stages ["m.login.password"] give
// true, while ["m.login.password", "m.login.email.identity"] give false, because the password
// alone would not complete that flow.
bool flows_offer_password(const json& challenge) {
  for (const auto& flow : challenge.value("flows", json::array())) {
    const json stages = flow.value("stages", json::array());
    if (stages.size() == 1 && stages[0] == "m.login.password")
      return true;
  }
  return false;
}

// The failures of a /keys/signatures/upload answer as one error, or nothing when all were taken.
Result<void> signature_failures(const json& answer, std::string_view what) {
  // The homeserver can accept the upload as a whole and still list single signatures it refused,
  // so callers check this after the call itself has succeeded.
  const json failures = answer.value("failures", json::object());
  if (failures.empty())
    return {};
  return fail(std::string(what) + ": the homeserver refused signatures: " + failures.dump());
}

}  // namespace

// There are three outcomes: an error when the store cannot be read or the seeds do not form an
// identity, an empty optional when a seed is absent, and the identity otherwise. Callers must test
// the result first and the optional second.
Result<std::optional<crypto::CrossSigningIdentity>> Encryption::stored_identity() {
  std::string seeds[3];
  const std::string_view names[3] = {crypto::kMasterSecret, crypto::kSelfSigningSecret,
                                     crypto::kUserSigningSecret};
  for (int i = 0; i < 3; ++i) {
    auto seed = store_.load_secret(names[i]);
    if (!seed)
      return fail(seed.error());
    // One missing seed makes the whole identity count as absent, even if the others are there.
    if (!*seed)
      return std::optional<crypto::CrossSigningIdentity>();
    seeds[i] = std::move(**seed);
  }
  auto identity = crypto::CrossSigningIdentity::from_seeds(user_id_, seeds[0], seeds[1], seeds[2]);
  if (!identity)
    return fail(identity.error());
  return std::optional(std::move(*identity));
}

Result<void> Encryption::store_identity(const crypto::CrossSigningIdentity& identity) {
  const std::pair<std::string_view, std::string> seeds[] = {
      {crypto::kMasterSecret, identity.master_seed()},
      {crypto::kSelfSigningSecret, identity.self_signing_seed()},
      {crypto::kUserSigningSecret, identity.user_signing_seed()}};
  for (const auto& [name, seed] : seeds) {
    if (auto saved = store_.save_secret(name, seed); !saved)
      return fail(saved.error());
  }
  return {};
}

// The key and the version are useful only together, so a missing one means no backup on this
// device. The public key is not stored but derived from the private key on each load.
Result<std::optional<Encryption::Backup>> Encryption::stored_backup() {
  auto key = store_.load_secret(crypto::kBackupSecret);
  auto version = store_.load_secret(kBackupVersionSecret);
  if (!key || !version)
    return fail(!key ? key.error() : version.error());
  if (!*key || !*version)
    return std::optional<Backup>();
  auto bytes = base64::decode(**key);
  // The copy below fills a fixed key array from these bytes, so a longer value would run past its
  // end and a shorter one would leave part of it unset.
  if (!bytes || bytes->size() != 32)
    return fail("key backup: the stored key is malformed");
  Backup backup{**version, {}, {}};
  std::copy(bytes->begin(), bytes->end(), backup.private_key.begin());
  auto pair = crypto::PkDecryption::from_private_key(backup.private_key);
  if (!pair)
    return fail(pair.error());
  backup.public_key = pair->public_key();
  return std::optional(std::move(backup));
}

Result<void> Encryption::store_backup(const Backup& backup) {
  if (auto saved = store_.save_secret(crypto::kBackupSecret, base64::encode_unpadded(backup.private_key));
      !saved)
    return saved;
  return store_.save_secret(kBackupVersionSecret, backup.version);
}

// Builds the answer to a password challenge. The session ties it to the challenge it came from and
// is left out when the homeserver gave none.
json Encryption::password_auth(const std::string& password, const std::string& session) const {
  json auth = {{"type", "m.login.password"},
               {"identifier", {{"type", "m.id.user"}, {"user", user_id_}}},
               {"password", password}};
  if (!session.empty())
    auth["session"] = session;
  return auth;
}

// An empty optional means the keys were uploaded, stored and used to sign this device. A filled
// one means nothing was changed and the homeserver wants the call repeated with auth. Only a 401
// to a call without auth becomes a challenge; a 401 to a call that carried it is an error.
Task<Result<std::optional<Encryption::AuthChallenge>>> Encryption::upload_identity(
    crypto::CrossSigningIdentity& identity, std::optional<json> auth) {
  auto body = identity.upload_body();
  if (!body)
    co_return fail(body.error());
  const bool authenticated = auth.has_value();
  if (auth)
    (*body)["auth"] = std::move(*auth);
  ApiRequest request = client_request("POST", {"keys", "device_signing", "upload"}, std::move(*body));
  auto response = co_await client_.send(std::move(request));
  if (!response)
    co_return fail(response.error());
  if (response->status == 401 && !authenticated) {
    // Parsing without exceptions yields a discarded value for a body that is not JSON. That is no
    // object, so such a 401 falls through to the ordinary error below.
    json challenge = json::parse(response->body, nullptr, false);
    if (challenge.is_object() && challenge.contains("flows"))
      co_return std::optional(AuthChallenge{challenge.value("session", ""), challenge["flows"]});
  }
  if (response->status < 200 || response->status >= 300)
    co_return fail(parse_matrix_error(*response).to_error());
  // The seeds are stored only after the homeserver took the public keys. Storing them earlier
  // would leave this device holding an identity the account never published, and later bootstraps
  // would take it as valid.
  if (auto saved = store_identity(identity); !saved)
    co_return fail(saved.error());
  if (auto signed_device = co_await sign_own_device(identity); !signed_device)
    co_return fail(signed_device.error());
  co_return std::optional<AuthChallenge>();
}

// Safe to repeat: with a stored identity it only signs this device again, without asking for auth.
// An empty optional also covers an account whose keys were made elsewhere, so success does not
// mean this device holds the keys; enable_recovery checks that separately.
Task<Result<std::optional<Encryption::AuthChallenge>>> Encryption::bootstrap_cross_signing_if_needed(
    std::optional<json> auth) {
  auto stored = stored_identity();
  if (!stored)
    co_return fail(stored.error());
  if (*stored) {
    if (auto signed_device = co_await sign_own_device(**stored); !signed_device)
      co_return fail(signed_device.error());
    co_return std::optional<AuthChallenge>();
  }
  auto own = co_await query_keys(user_id_);
  if (!own)
    co_return fail(own.error());
  // Keys made elsewhere stay: replacing them would void every verification made with them.
  if (own->value("master_keys", json::object()).contains(user_id_))
    co_return std::optional<AuthChallenge>();
  auto fresh = crypto::CrossSigningIdentity::generate(user_id_);
  if (!fresh)
    co_return fail(fresh.error());
  co_return co_await upload_identity(*fresh, std::move(auth));
}

// Runs the attempt without auth first, because the session needed for the password answer comes
// from the challenge. The attempt can therefore run twice and must not leave changes behind when
// it returns a challenge.
Task<Result<void>> Encryption::with_password_on_challenge(
    std::function<Task<Result<std::optional<AuthChallenge>>>(std::optional<json>)> attempt,
    std::optional<std::string> password) {
  auto first = co_await attempt(std::nullopt);
  if (!first)
    co_return fail(first.error());
  if (!*first)
    co_return Result<void>{};
  // The flows are wrapped again because the check expects a whole challenge object. Without a
  // password, or with flows that need more than one, no second attempt is made.
  if (!password || !flows_offer_password(json{{"flows", (*first)->flows}}))
    co_return fail("[401] the homeserver asks for authentication this client cannot give");
  auto second = co_await attempt(password_auth(*password, (*first)->session));
  if (!second)
    co_return fail(second.error());
  if (*second)
    co_return fail("[401] the homeserver did not take the password");
  co_return Result<void>{};
}

Task<Result<void>> Encryption::bootstrap_cross_signing(std::optional<std::string> password) {
  // The second attempt runs the whole check again, so it looks anew for stored and published keys
  // and generates another identity. The one from the challenged attempt was neither stored nor
  // accepted.
  auto attempt = [this](std::optional<json> auth) {
    return bootstrap_cross_signing_if_needed(std::move(auth));
  };
  co_return co_await with_password_on_challenge(attempt, std::move(password));
}

// Unlike the bootstrap, this looks at neither stored nor published keys and uploads a new identity
// in any case. Verifications made with the old master key do not carry over to it.
Task<Result<void>> Encryption::reset_cross_signing(std::optional<std::string> password) {
  auto fresh = crypto::CrossSigningIdentity::generate(user_id_);
  if (!fresh)
    co_return fail(fresh.error());
  // Both attempts upload the same identity. It is captured by reference, which holds because fresh
  // lives in this coroutine's frame until the awaited call below has finished.
  auto attempt = [this, &fresh](std::optional<json> auth) {
    return upload_identity(*fresh, std::move(auth));
  };
  co_return co_await with_password_on_challenge(attempt, std::move(password));
}

// Signs in both directions: the identity signs the device keys, and the device signs the master
// key. Both go up in one request. The machine lock covers only reading and signing, so it is free
// again before the network call.
Task<Result<void>> Encryption::sign_own_device(crypto::CrossSigningIdentity& identity) {
  json device_keys;
  json master;
  {
    auto guard = co_await machine_.lock();
    crypto::OlmMachine& machine = **guard;
    device_keys = machine.device_keys();
    auto body = identity.upload_body();
    if (!body)
      co_return fail(body.error());
    master = (*body)["master_key"];
    // The device vouches for the master key, so our other devices can trust it from this one.
    auto signed_master = crypto::sign_json(master, user_id_, "ed25519:" + device_id_,
                                           [&machine](std::string_view m) { return machine.sign(m); });
    if (!signed_master)
      co_return fail(signed_master.error());
  }
  auto signed_device = identity.sign_own_device(device_keys);
  if (!signed_device)
    co_return fail(signed_device.error());
  // The signed objects are listed under the user by their own id, the device by its device id and
  // the master key by its public key: {"@a:hs": {"DEV": ..., "MASTERPUB": ...}}.
  json body = {{user_id_, {{device_id_, *signed_device}, {identity.master_public(), master}}}};
  ApiRequest request = client_request("POST", {"keys", "signatures", "upload"}, body);
  auto answer = co_await client_.call(std::move(request));
  if (!answer)
    co_return fail(answer.error().context("cross-signing: signing this device"));
  co_return signature_failures(*answer, "cross-signing");
}

// The empty list asks for all devices of the user. The same answer also carries the cross-signing
// keys, which is why the callers below read several fields from one query.
Task<Result<json>> Encryption::query_keys(std::string user_id) {
  ApiRequest request =
      client_request("POST", {"keys", "query"}, json{{"device_keys", {{user_id, json::array()}}}});
  co_return co_await client_.call(std::move(request));
}

// Passes no expected key, so it signs the master key the homeserver reports at that moment. A
// caller that has compared a key goes through sign_user_master with that key.
Task<Result<void>> Encryption::cross_sign_user(std::string user_id) {
  co_return co_await sign_user_master(std::move(user_id), std::nullopt);
}

// The master key is queried anew and its public part checked against the user before signing. A
// user without a published master key yields null here, which has to fail in
// cross_signing_public_key before anything is signed.
Task<Result<void>> Encryption::sign_user_master(std::string user_id, std::optional<std::string> expected) {
  auto identity = stored_identity();
  if (!identity)
    co_return fail(identity.error());
  if (!*identity)
    co_return fail("cross-signing: this device holds no cross-signing keys");
  auto answer = co_await query_keys(user_id);
  if (!answer)
    co_return fail(answer.error());
  const json master = answer->value("master_keys", json::object()).value(user_id, json());
  auto master_public = crypto::cross_signing_public_key(master, user_id, "master");
  if (!master_public)
    co_return fail(master_public.error().context("cross-signing: " + user_id));
  // The key may have been replaced between the verification and this query. Signing the new one
  // would vouch for a key nobody compared.
  if (expected && *master_public != *expected)
    co_return fail("cross-signing: " + user_id + " has another master key than the one verified");
  auto signed_master = (*identity)->sign_user(master);
  if (!signed_master)
    co_return fail(signed_master.error());
  json body = {{user_id, {{*master_public, *signed_master}}}};
  ApiRequest request = client_request("POST", {"keys", "signatures", "upload"}, body);
  auto uploaded = co_await client_.call(std::move(request));
  if (!uploaded)
    co_return fail(uploaded.error());
  co_return signature_failures(*uploaded, "cross-signing");
}

// False is an answer about the device and an error means the query failed, so callers must keep
// the two apart. An unknown device comes out of the lookups as null and gives false.
Task<Result<bool>> Encryption::device_is_cross_signed(std::string user_id, std::string device_id) {
  auto answer = co_await query_keys(user_id);
  if (!answer)
    co_return fail(answer.error());
  const json device =
      answer->value("device_keys", json::object()).value(user_id, json::object()).value(device_id, json());
  const json master = answer->value("master_keys", json::object()).value(user_id, json());
  const json self_signing = answer->value("self_signing_keys", json::object()).value(user_id, json());
  // The device keys must first be valid for this user and device id. Only then does the signature
  // chain from the master key over the self-signing key to the device count.
  if (!device.is_object() || !crypto::verify_device_keys(device, user_id, device_id))
    co_return false;
  co_return crypto::device_is_cross_signed(device, master, self_signing, user_id);
}

Task<Result<bool>> Encryption::user_is_verified(std::string user_id) {
  auto theirs = co_await query_keys(user_id);
  if (!theirs)
    co_return fail(theirs.error());
  // For the own user the first answer serves both sides and no second query is made. For anyone
  // else, the own answer supplies the master and user-signing keys that their master key is
  // checked against.
  Result<json> own = theirs;
  if (user_id != user_id_)
    own = co_await query_keys(user_id_);
  if (!own)
    co_return fail(own.error());
  auto key = [](const json& answer, const char* field, const std::string& user) {
    return answer.value(field, json::object()).value(user, json());
  };
  co_return crypto::user_is_cross_signed(key(*theirs, "master_keys", user_id), user_id,
                                         key(*own, "master_keys", user_id_),
                                         key(*own, "user_signing_keys", user_id_), user_id_);
}

// Creates the version on the homeserver, stores it with its key and uploads the room keys. The
// private key is read first, so a failure there happens before a version exists.
Task<Result<std::string>> Encryption::start_backup(json version_body, const crypto::PkDecryption& key) {
  auto private_key = key.private_key();
  if (!private_key)
    co_return fail(private_key.error());
  ApiRequest request = client_request("POST", {"room_keys", "version"}, std::move(version_body));
  auto answer = co_await client_.call(std::move(request));
  if (!answer)
    co_return fail(answer.error().context("key backup"));
  if (!answer->contains("version") || !(*answer)["version"].is_string())
    co_return fail("key backup: the homeserver gave no version");
  Backup backup{(*answer)["version"].get<std::string>(), *private_key, key.public_key()};
  // Has to come before the upload, because backup_room_keys takes the key and the version from the
  // store and fails when they are absent.
  if (auto saved = store_backup(backup); !saved)
    co_return fail(saved.error());
  if (auto uploaded = co_await backup_room_keys(); !uploaded)
    co_return fail(uploaded.error());
  co_return backup.version;
}

// Makes a backup with a new key whose auth_data is signed by this device alone. enable_recovery
// goes another way and takes its version body from the recovery material.
Task<Result<std::string>> Encryption::enable_backup() {
  auto key = crypto::PkDecryption::generate();
  if (!key)
    co_return fail(key.error());
  json auth_data = {{"public_key", key->public_key()}};
  {
    auto guard = co_await machine_.lock();
    crypto::OlmMachine& machine = **guard;
    auto signed_data = crypto::sign_json(auth_data, user_id_, "ed25519:" + device_id_,
                                         [&machine](std::string_view m) { return machine.sign(m); });
    if (!signed_data)
      co_return fail(signed_data.error());
  }
  // auth_data now carries the signature, which sign_json added in place. The machine lock was
  // released with the block above, since start_backup leads to backup_room_keys, which takes it.
  json version_body = {{"algorithm", crypto::kBackupAlgorithm}, {"auth_data", std::move(auth_data)}};
  co_return co_await start_backup(std::move(version_body), *key);
}

// Returns how many sessions this call uploaded, with 0 when nothing was waiting. The machine lock
// is held across the network calls, so no other task can change the keys between building a batch
// and marking it.
Task<Result<std::size_t>> Encryption::backup_room_keys() {
  auto backup = stored_backup();
  if (!backup)
    co_return fail(backup.error());
  if (!*backup)
    co_return fail("key backup: not enabled on this device");
  std::size_t uploaded = 0;
  auto guard = co_await machine_.lock();
  crypto::OlmMachine& machine = **guard;
  for (;;) {
    auto body = machine.backup_request((*backup)->public_key, 200);
    if (!body)
      co_return fail(body.error());
    if (!*body)
      break;
    ApiRequest put = client_request("PUT", {"room_keys", "keys"}, **body);
    put.query.emplace_back("version", (*backup)->version);
    auto answer = co_await client_.call(std::move(put));
    if (!answer)
      co_return fail(answer.error().context("key backup"));
    // Marked only once the homeserver has answered, so a failed batch is offered again next time.
    // Without the mark the next round would build the same batch and the loop would not end.
    machine.mark_backed_up(**body);
    // Counts sessions rather than rooms: a batch with 3 sessions in one room and 2 in another adds
    // 5.
    for (const auto& [room_id, room] : (**body)["rooms"].items())
      uploaded += room["sessions"].size();
    // Saved after each batch, so an error in a later one does not lose the marks already set.
    if (auto saved = save(machine); !saved)
      co_return fail(saved.error());
  }
  co_return uploaded;
}

// The quiet form for background use. A device without a backup is a normal case and returns
// without a log line, while a failed upload is logged and its keys stay unmarked for the next
// call.
Task<void> Encryption::back_up_new_keys() {
  auto backup = stored_backup();
  if (!backup || !*backup)
    co_return;
  if (auto uploaded = co_await backup_room_keys(); !uploaded)
    LOG_WARN("key backup: room keys not uploaded yet: {}", uploaded.error().chain_text());
}

// Proves the key against the current version, downloads and imports the keys, and keeps the key
// for later use only at the end. A failure on the way leaves the backup stored on this device as
// it was.
Task<Result<std::size_t>> Encryption::restore_backup(crypto::Key32 private_key) {
  auto key = crypto::PkDecryption::from_private_key(private_key);
  if (!key)
    co_return fail(key.error());
  ApiRequest request = client_request("GET", {"room_keys", "version"});
  auto current = co_await client_.call(std::move(request));
  if (!current)
    co_return fail(current.error().context("key backup"));
  const std::string version = current->value("version", "");
  const json auth_data = current->value("auth_data", json::object());
  // The public key derived from the given private key must equal the one the version names. A key
  // from an earlier version is refused here, before the download.
  if (current->value("algorithm", "") != crypto::kBackupAlgorithm ||
      auth_data.value("public_key", "") != key->public_key())
    co_return fail("key backup: the key does not open the current backup");
  ApiRequest get = client_request("GET", {"room_keys", "keys"});
  get.query.emplace_back("version", version);
  auto keys = co_await client_.call(std::move(get));
  if (!keys)
    co_return fail(keys.error().context("key backup"));
  std::size_t restored = 0;
  {
    auto guard = co_await machine_.lock();
    restored = (*guard)->restore_from_backup(*key, *keys);
    if (auto saved = save(**guard); !saved)
      co_return fail(saved.error());
    (void)announce_room_keys(**guard);
  }
  if (auto saved = store_backup(Backup{version, private_key, key->public_key()}); !saved)
    co_return fail(saved.error());
  LOG_INFO("key backup: restored {} room keys from version {}", restored, version);
  co_return restored;
}

// Looks for one session and returns true only if a key was really imported. No backup, a failed
// request and an unusable answer all give false, so the caller cannot tell them apart.
Task<bool> Encryption::fetch_backed_up_key(std::string room_id, std::string session_id) {
  if (session_id.empty())
    co_return false;
  {
    // Every event of a session would ask again: one look a minute is enough for keys that come late.
    std::lock_guard lock(mutex_);
    auto [last, first_look] = backup_lookups_.try_emplace(room_id + "|" + session_id, now_ms());
    if (!first_look && now_ms() - last->second < 60'000)
      co_return false;
    // The time is set before the look, so a failed look also starts the minute. After one at
    // 100'000, another at 159'999 is turned away and one at 160'000 goes through.
    last->second = now_ms();
  }
  auto backup = stored_backup();
  if (!backup || !*backup)
    co_return false;
  auto key = crypto::PkDecryption::from_private_key((*backup)->private_key);
  if (!key)
    co_return false;
  ApiRequest request = client_request("GET", {"room_keys", "keys", room_id, session_id});
  request.query.emplace_back("version", (*backup)->version);
  auto answer = co_await client_.call(std::move(request));
  if (!answer)
    co_return false;  // not in the backup (404) or not reachable now
  // The answer holds a single session, but restore_from_backup reads the form of a whole backup.
  // It is wrapped to match: {"rooms": {"!r:hs": {"sessions": {"abc": answer}}}}.
  json backed_up = {{"rooms", {{room_id, {{"sessions", {{session_id, *answer}}}}}}}};
  auto guard = co_await machine_.lock();
  const std::size_t imported = (*guard)->restore_from_backup(*key, backed_up);
  if (imported == 0)
    co_return false;
  if (auto saved = save(**guard); !saved)
    LOG_WARN("key backup: {}", saved.error().chain_text());
  (void)announce_room_keys(**guard);
  co_return true;
}

// Sets up cross-signing, secret storage and a new backup in that order, and returns the recovery
// key. That key is handed out only here, after every step has succeeded.
Task<Result<std::string>> Encryption::enable_recovery(std::optional<std::string> password) {
  if (auto bootstrapped = co_await bootstrap_cross_signing(std::move(password)); !bootstrapped)
    co_return fail(bootstrapped.error());
  auto identity = stored_identity();
  // Needed although the bootstrap succeeded, because it also succeeds when the account's keys were
  // made on another device and this one holds none of them.
  if (!identity || !*identity)
    co_return fail(identity ? Error("recovery: this device does not hold the account's cross-signing keys")
                            : identity.error());
  auto backup_key = crypto::PkDecryption::generate();
  if (!backup_key)
    co_return fail(backup_key.error());
  auto material = co_await publish_secret_storage(**identity, *backup_key);
  if (!material)
    co_return fail(material.error());
  if (auto started = co_await start_backup(material->backup_version, *backup_key); !started)
    co_return fail(started.error());
  // Comes after start_backup, because the state depends on the backup being in the store.
  remember_recovery_state(material->account_data[std::string(kDefaultKeyType)]);
  co_return std::move(material->recovery_key);
}

// Builds the recovery material under the machine lock, which the signing callback needs, and lets
// go of it before the account data is written. It changes nothing in the local store; that is left
// to the callers.
Task<Result<crypto::RecoveryMaterial>> Encryption::publish_secret_storage(
    crypto::CrossSigningIdentity& identity, crypto::PkDecryption& backup_key) {
  // A placeholder value so that the result can outlive the locked block; the assignment inside
  // replaces it.
  Result<crypto::RecoveryMaterial> material = fail("unset");
  {
    auto guard = co_await machine_.lock();
    crypto::OlmMachine& machine = **guard;
    material = crypto::make_recovery_material(identity, backup_key, device_id_,
                                              [&machine](std::string_view m) { return machine.sign(m); });
  }
  if (!material)
    co_return fail(material.error());
  // The default key moves last: until then recovery state and key prompts keep to the old storage.
  const std::string default_type(kDefaultKeyType);
  for (const auto& [type, content] : material->account_data) {
    if (type == default_type)
      continue;
    if (auto stored = co_await client_.set_account_data(type, content); !stored)
      co_return fail(stored.error().context("secret storage"));
  }
  if (auto stored = co_await client_.set_account_data(default_type, material->account_data[default_type]);
      !stored)
    co_return fail(stored.error().context("secret storage"));
  co_return material;
}

// Writes the stored secrets into new secret storage under a new recovery key. The backup keeps its
// private key and its version, so the room keys already uploaded stay readable and no new version
// is started.
Task<Result<std::string>> Encryption::reset_recovery_key() {
  auto identity = stored_identity();
  auto backup = stored_backup();
  if (!identity || !backup)
    co_return fail(!identity ? identity.error() : backup.error());
  if (!*identity || !*backup)
    co_return fail("recovery: this device does not hold the secrets to store again");
  auto backup_key = crypto::PkDecryption::from_private_key((*backup)->private_key);
  if (!backup_key)
    co_return fail(backup_key.error());
  auto material = co_await publish_secret_storage(**identity, *backup_key);
  if (!material)
    co_return fail(material.error());
  remember_recovery_state(material->account_data[std::string(kDefaultKeyType)]);
  co_return std::move(material->recovery_key);
}

// The reverse of enable_recovery: opens secret storage with the recovery key, checks and stores
// the identity, restores the backup and signs this device. Returns the number of room keys
// restored.
Task<Result<std::size_t>> Encryption::recover(std::string recovery_key) {
  std::map<std::string, json> account_data;
  auto default_key = co_await client_.account_data(std::string(kDefaultKeyType));
  if (!default_key)
    co_return fail(default_key.error());
  if (!*default_key)
    co_return fail("recovery: the account has no secret storage");
  account_data[std::string(kDefaultKeyType)] = **default_key;
  // The default key entry names the key in use, and its description lies under a type built from
  // that id: {"key": "abc"} leads to "m.secret_storage.key.abc".
  std::vector<std::string> types = {
      "m.secret_storage.key." + (*default_key)->value("key", ""), std::string(crypto::kMasterSecret),
      std::string(crypto::kSelfSigningSecret), std::string(crypto::kUserSigningSecret),
      std::string(crypto::kBackupSecret)};
  for (const auto& type : types) {
    auto content = co_await client_.account_data(type);
    if (!content)
      co_return fail(content.error());
    // Absent entries are left out of the map, so it is open_secret_storage that decides whether
    // the rest is enough.
    if (*content)
      account_data[type] = **content;
  }
  auto secrets = crypto::open_secret_storage(recovery_key, account_data);
  if (!secrets)
    co_return fail(secrets.error());
  auto identity = crypto::CrossSigningIdentity::from_seeds(
      user_id_, secrets->master_seed, secrets->self_signing_seed, secrets->user_signing_seed);
  if (!identity)
    co_return fail(identity.error());
  // Secrets that no longer match the account's published master key would sign for nobody.
  auto own = co_await query_keys(user_id_);
  if (!own)
    co_return fail(own.error());
  auto published = crypto::cross_signing_public_key(
      own->value("master_keys", json::object()).value(user_id_, json()), user_id_, "master");
  if (!published || *published != identity->master_public())
    co_return fail("recovery: the stored cross-signing keys are not the account's current ones");
  if (auto saved = store_identity(*identity); !saved)
    co_return fail(saved.error());
  auto restored = co_await restore_backup(secrets->backup_key);
  if (!restored)
    co_return fail(restored.error());
  if (auto signed_device = co_await sign_own_device(*identity); !signed_device)
    co_return fail(signed_device.error());
  // Runs last because it reads the identity and the backup back from the store. Before
  // store_identity and restore_backup were done it would have counted the secrets as missing.
  remember_recovery_state(*default_key);
  co_return *restored;
}

Task<Result<crypto::RecoveryState>> Encryption::recovery_state() {
  auto default_key = co_await client_.account_data(std::string(kDefaultKeyType));
  if (!default_key)
    co_return fail(default_key.error());
  co_return remember_recovery_state(*default_key);
}

// Works out the state from the default key entry and from what this device holds, and keeps it in
// known_recovery_. It sends no request, so callers pass in the entry they just fetched or wrote;
// an empty optional means the account has none.
crypto::RecoveryState Encryption::remember_recovery_state(const std::optional<json>& default_key) {
  std::map<std::string, json> account_data;
  if (default_key)
    account_data[std::string(kDefaultKeyType)] = *default_key;
  auto identity = stored_identity();
  auto backup = stored_backup();
  // Identity and backup must both be present. A store that cannot be read counts as not holding
  // the secrets instead of raising an error.
  const bool has_secrets = identity && *identity && backup && *backup;
  const auto state = crypto::recovery_state(account_data, has_secrets);
  known_recovery_.store(state);
  return state;
}

}  // namespace brelk::matrix
