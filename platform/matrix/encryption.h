#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/runtime/async_mutex.h"
#include "base/runtime/broadcast.h"
#include "base/runtime/clock.h"
#include "platform/matrix/client.h"
#include "platform/matrix/crypto/cross_signing.h"
#include "platform/matrix/crypto/olm_machine.h"
#include "platform/matrix/crypto/recovery.h"
#include "platform/matrix/crypto/sas_verification.h"
#include "platform/matrix/device_updates.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/state_store.h"
#include "platform/matrix/sync.h"

namespace brelk::matrix {

// What one processed keys query answer brought: the devices it listed for the first time, and whose
// keys it asked for.
struct DeviceListUpdate {
  crypto::DiscoveredDevices new_devices;  // by user id
  std::set<std::string> queried;
};

// End-to-end encryption of one signed-in device on top of the client: the Olm machine fed from sync,
// its requests sent to the homeserver, encrypted sending and decryption, cross-signing, key backup and
// recovery. Every change of the machine is written to the crypto store before it is acted upon.
class Encryption final : public CryptoSeam {
 public:
  // The device's encryption state from `store`, or a fresh one for the client's signed-in device. A
  // room's encryption settings are read from `state` when it holds them, else from the homeserver.
  // Everything given must outlive it.
  static Result<std::unique_ptr<Encryption>> open(Client& client, store::CryptoStore& store,
                                                  rt::Clock& clock = rt::real_clock(),
                                                  store::StateStore* state = nullptr);

  // Device-list updates a receiver may fall behind by before it loses the oldest.
  static constexpr std::size_t kDeviceUpdateCapacity = 32;

  // Decrypted to-device events other than room keys (verification, secrets).
  void on_to_device(std::function<void(const crypto::ToDeviceEvent&)> listener);
  // (room id, session id) of room keys that arrived: events that failed for a missing key may be retried.
  void on_room_keys(std::function<void(const std::vector<std::pair<std::string, std::string>>&)> listener);

  // Where a device verification stands, after every change.
  struct VerificationUpdate {
    std::string flow_id;
    crypto::VerificationParty them;
    crypto::VerificationState state = crypto::VerificationState::requested;
    bool we_started = false;
    std::optional<std::array<crypto::SasEmoji, 7>> emoji;
    std::optional<std::array<int, 3>> decimals;
    std::optional<std::string> cancel_code;
    // This device's start of the comparison could not be sent (the error's text).
    std::optional<std::string> start_failure{};
    // The text a cancellation gave with its code ("" when it gave none).
    std::optional<std::string> cancel_reason{};
    // The other device's display name, when the keys served for it carry one.
    std::optional<std::string> device_name{};
  };
  // Verification messages are handled here and reported to this listener, not to the to-device one.
  void on_verification(std::function<void(const VerificationUpdate&)> listener);

  // CryptoSeam
  Task<Result<void>> receive_to_device(const json& events) override;
  Task<Result<void>> device_lists(const json& changed, const json& left) override;
  Task<Result<void>> one_time_key_counts(const json& counts) override;
  Task<Result<void>> room_encryption(const std::string& room_id, const json& content) override;
  Task<std::optional<Decrypted>> decrypt_timeline_event(const std::string& room_id,
                                                        const json& event) override;

  // Uploads the device keys and one-time keys that are due and queries devices that changed.
  Task<Result<void>> upload_keys();
  // Shares the room's encrypted history with the user first, then invites them; when the history cannot
  // be encrypted for them (no device, an Olm failure) they are invited without it. Other failures of the
  // sharing are the invitation's and nothing is sent.
  Task<Result<void>> invite_with_history(std::string room_id, std::string user_id);
  // An encrypted bundle of the room keys this device holds for the room, for every device of the user;
  // nothing for a room without encryption or without keys. Failures to encrypt it read
  // "room history encryption: ...".
  Task<Result<void>> share_room_history(std::string room_id, std::string user_id);
  static constexpr std::string_view kRoomKeyBundle = "io.element.msc4268.room_key_bundle";

  // Whether the room is encrypted; asks the homeserver when no m.room.encryption was seen yet.
  Task<Result<bool>> room_is_encrypted(std::string room_id);
  // Sends a message-like event; in an encrypted room it is encrypted after the room key has been
  // shared with every device of the room's joined and invited members.
  Task<Result<std::string>> send_event(std::string room_id, std::string type, json content,
                                       std::optional<std::string> transaction_id = std::nullopt);
  // An m.room.encrypted event as the event it carries, with "encryption_info"; or why it cannot be read.
  // A missing room key is looked up in the key backup (at most once a minute per session) when this
  // device keeps one.
  Task<std::expected<json, crypto::DecryptionError>> decrypt(std::string room_id, json event);
  // One item per keys query answer processed from now on; the stream ends with this object.
  DeviceUpdateReceiver subscribe_device_updates() { return device_updates_.subscribe(); }
  // The user's devices as this device's store knows them, without asking the homeserver.
  Task<std::vector<crypto::DeviceKeys>> known_devices(std::string user_id);
  // The user's devices with keys verified by their own signatures, as the homeserver lists them now.
  Task<Result<std::vector<crypto::DeviceKeys>>> query_devices(std::string user_id);

  const std::string& user_id() const { return user_id_; }
  const std::string& device_id() const { return device_id_; }

  // A user-interactive authentication challenge of the homeserver.
  struct AuthChallenge {
    std::string session;
    json flows;
  };
  // Cross-signing: when the account has no identity, makes one, uploads it with `auth` (the
  // user-interactive authentication data) and signs this device; nothing to do when the account has one
  // (keys made elsewhere are kept). Without `auth`, a challenge of the homeserver is the value.
  Task<Result<std::optional<AuthChallenge>>> bootstrap_cross_signing_if_needed(std::optional<json> auth);
  // The same, answering a challenge once with the password (m.login.password) when one is given.
  Task<Result<void>> bootstrap_cross_signing(std::optional<std::string> password);
  // Replaces the account's cross-signing keys with new ones (the homeserver asks for the password when
  // keys exist), and signs this device. Every earlier verification is void afterwards.
  Task<Result<void>> reset_cross_signing(std::optional<std::string> password);
  // m.login.password authentication data for a challenge's session.
  json password_auth(const std::string& password, const std::string& session) const;
  // Signs another user's master key with our user-signing key.
  Task<Result<void>> cross_sign_user(std::string user_id);
  // Whether the device carries a valid self-signing signature of its user, as the homeserver serves it.
  Task<Result<bool>> device_is_cross_signed(std::string user_id, std::string device_id);

  // Device verification by SAS (m.sas.v1) over to-device messages. Returns the flow id.
  Task<Result<std::string>> request_verification(std::string user_id, std::string device_id);
  // Asks every other device of this account at once to verify this one. The first device that answers
  // takes the flow; the others are told it was accepted elsewhere (m.accepted). Returns the flow id.
  Task<Result<std::string>> request_self_verification();
  Task<Result<void>> accept_verification(std::string flow_id);
  // Where a flow of this device stands; nothing for a flow it does not know.
  std::optional<crypto::VerificationState> verification_state(const std::string& flow_id) const;
  // The user says the emoji (or numbers) match.
  Task<Result<void>> confirm_verification(std::string flow_id);
  // code: m.user, m.mismatched_sas, ...
  Task<Result<void>> cancel_verification(std::string flow_id, std::string code, std::string reason);
  // True when this device verified the other one by SAS (with the keys it has now), or the user's
  // self-signing key signed it.
  Task<Result<bool>> device_is_verified(std::string user_id, std::string device_id);
  // True when the other user's master key carries a valid signature of our user-signing key, which our
  // master key signed: one of our devices verified them, so all of them trust that user.
  Task<Result<bool>> user_is_verified(std::string user_id);

  // Key backup: a new backup version whose key this device keeps; returns the version.
  Task<Result<std::string>> enable_backup();
  // Uploads room keys not yet in the backup; returns how many.
  Task<Result<std::size_t>> backup_room_keys();
  // Imports every room key of the current backup that `private_key` opens; returns how many.
  Task<Result<std::size_t>> restore_backup(crypto::Key32 private_key);

  // Recovery: cross-signing (password on a challenge), secret storage and a key backup; returns the
  // recovery key, which is never stored.
  Task<Result<std::string>> enable_recovery(std::optional<std::string> password);
  // Stores the secrets again under a new recovery key, which it returns; the backup stays as it is.
  Task<Result<std::string>> reset_recovery_key();
  // Opens secret storage with the recovery key, takes the secrets, restores the backup and signs this
  // device; returns how many room keys came back.
  Task<Result<std::size_t>> recover(std::string recovery_key);
  // Reads the state from the server and remembers it.
  Task<Result<crypto::RecoveryState>> recovery_state();
  // The state last read or brought about by this device, without asking the server; unknown at first.
  crypto::RecoveryState known_recovery_state() const { return known_recovery_.load(); }

 private:
  using Machine = std::unique_ptr<crypto::OlmMachine>;
  crypto::RecoveryState remember_recovery_state(const std::optional<json>& default_key);
  struct Backup {
    std::string version;
    crypto::Key32 private_key{};
    std::string public_key;
  };

  Encryption(Client& client, store::CryptoStore& store, rt::Clock& clock, store::StateStore* state,
             Machine machine);

  std::uint64_t now_ms() const;
  Result<void> save(const crypto::OlmMachine& machine);
  Task<Result<void>> send_request(crypto::OlmMachine& machine, const crypto::OutgoingRequest& request);
  // Sends `requests` in order; on a failure the rest are released for later.
  Task<Result<void>> send_requests(crypto::OlmMachine& machine,
                                   std::vector<crypto::OutgoingRequest> requests);
  // Sends what the machine asks for until it asks for nothing.
  Task<Result<void>> flush(crypto::OlmMachine& machine);
  Task<std::expected<json, crypto::DecryptionError>> decrypt_with_keys_at_hand(std::string room_id,
                                                                               json event);
  // Imports the session's key from the key backup when this device keeps one; true when it came.
  Task<bool> fetch_backed_up_key(std::string room_id, std::string session_id);
  Task<Result<std::vector<std::string>>> room_members(std::string room_id);
  Task<Result<std::optional<crypto::RoomEncryptionSettings>>> room_settings(std::string room_id);
  // Tells the listener of room keys that arrived; true when there were any.
  bool announce_room_keys(crypto::OlmMachine& machine);
  // Uploads room keys missing from the backup when this device keeps one; failures wait for the next try.
  Task<void> back_up_new_keys();

  Result<std::optional<crypto::CrossSigningIdentity>> stored_identity();
  Result<void> store_identity(const crypto::CrossSigningIdentity& identity);
  Result<std::optional<Backup>> stored_backup();
  Result<void> store_backup(const Backup& backup);
  // The raw /keys/query answer for every device of one user (cross-signing keys included).
  Task<Result<json>> query_keys(std::string user_id);
  // Uploads the identity (with `auth` when given), keeps it and signs this device; a challenge to an
  // upload without `auth` is the value.
  Task<Result<std::optional<AuthChallenge>>> upload_identity(crypto::CrossSigningIdentity& identity,
                                                             std::optional<json> auth);
  // Signs the user's master key as the homeserver serves it, when it is `expected` (if given).
  Task<Result<void>> sign_user_master(std::string user_id, std::optional<std::string> expected);
  Task<Result<void>> with_password_on_challenge(
      std::function<Task<Result<std::optional<AuthChallenge>>>(std::optional<json>)> attempt,
      std::optional<std::string> password);
  Task<Result<void>> sign_own_device(crypto::CrossSigningIdentity& identity);
  // Makes a new secret-storage key, stores the secrets under it in account data and makes it the default.
  Task<Result<crypto::RecoveryMaterial>> publish_secret_storage(crypto::CrossSigningIdentity& identity,
                                                                crypto::PkDecryption& backup_key);
  // Creates the backup version, keeps its key and uploads the room keys; returns the version.
  Task<Result<std::string>> start_backup(json version_body, const crypto::PkDecryption& key);

  // encryption_key_requests.cpp
  // Asks this account's other devices for a room key this device lacks (once a minute per session).
  Task<void> request_room_key(std::string room_id, json content);
  // Asks again for every key still missing: a device just verified may now answer.
  Task<void> repeat_key_requests();
  // Answers a room key request of one of this account's verified devices, when this device has the key.
  Task<void> answer_key_request(crypto::ToDeviceEvent event);
  // Keeps a room's history bundle sent by one of the sender's own devices until the invitation is known.
  Task<void> keep_room_key_bundle(crypto::ToDeviceEvent event);
  // Imports the kept bundles of rooms the account is invited to by the bundle's sender; drops those of
  // rooms someone else invited it to.
  Task<void> take_room_key_bundles();
  // Takes a forwarded room key this device asked for, from one of this account's verified devices.
  Task<void> take_forwarded_key(crypto::ToDeviceEvent event);

  // verification.cpp
  VerificationUpdate snapshot(const crypto::SasVerification& flow) const;
  // Hands the update to the listener with the other device's name, when it is known.
  void report(VerificationUpdate update);
  Task<Result<void>> send_verification(crypto::VerificationParty them,
                                       std::vector<crypto::OutgoingVerification> messages);
  struct VerificationKeys {
    std::map<std::string, std::string> own;      // what this device vouches for: key id -> key
    std::map<std::string, std::string> devices;  // the other user's devices: device id -> Ed25519
    std::string master;                          // the other user's master key, when they have one
    crypto::SasVerification::KeyLookup lookup() const;
  };
  // Keys this device vouches for in a verification, and the keys known for the other user.
  Task<Result<VerificationKeys>> verification_keys(std::string user_id);
  // Sends a new request to `asked` (one device, or all of them when `them` names no device yet).
  Task<Result<std::string>> start_request(crypto::VerificationParty them, std::vector<std::string> asked,
                                          VerificationKeys keys);
  Task<Result<void>> send_verification_to(std::string user_id, std::vector<std::string> device_ids,
                                          std::vector<crypto::OutgoingVerification> messages);
  // The devices a flow's messages go to: the device it runs with, or every device asked at once.
  std::vector<std::string> recipients(const std::string& flow_id, const crypto::VerificationParty& them);
  // A ready for a request sent to several devices: the first one takes the flow, later ones are told
  // to stop. False when the ready must not reach the flow.
  Task<bool> take_ready(const crypto::ToDeviceEvent& event);
  // Runs `step` on the flow, sends what it asks for, acts on its end and reports its state.
  Task<Result<void>> advance(std::string flow_id, std::function<Result<void>(crypto::SasVerification&)> step);
  Task<void> receive_verification(crypto::ToDeviceEvent event);
  Task<void> trust_verified(crypto::VerificationParty them, std::map<std::string, std::string> keys);

  Client& client_;
  store::CryptoStore& store_;
  rt::Clock& clock_;
  store::StateStore* state_;
  std::string user_id_;
  std::string device_id_;
  rt::AsyncMutex<Machine> machine_;

  mutable std::mutex mutex_;                          // guards what follows
  std::map<std::string, std::optional<json>> rooms_;  // m.room.encryption content; nullopt: not encrypted
  std::function<void(const crypto::ToDeviceEvent&)> to_device_listener_;
  std::function<void(const std::vector<std::pair<std::string, std::string>>&)> room_keys_listener_;
  std::function<void(const VerificationUpdate&)> verification_listener_;
  std::map<std::string, crypto::SasVerification> flows_;  // by transaction id
  // History bundles waiting for their invitation: (room id, sender) -> the bundle's `file`.
  std::map<std::pair<std::string, std::string>, json> pending_bundles_;
  // Display names of the devices verifications ran with, by (user id, device id).
  std::map<std::pair<std::string, std::string>, std::string> verification_device_names_;
  struct Broadcast {
    std::vector<std::string> asked;
    std::optional<std::string> chosen;
  };
  std::map<std::string, Broadcast> broadcasts_;  // requests sent to all own devices, by transaction id
  std::map<std::string, std::uint64_t> backup_lookups_;  // room|session -> when last looked up in the backup
  struct KeyRequest {
    std::uint64_t asked_ms = 0;
    std::string room_id;
    json content;  // of the event that could not be decrypted
  };
  std::atomic<crypto::RecoveryState> known_recovery_{crypto::RecoveryState::unknown};
  std::map<std::string, KeyRequest> key_requests_;  // room|session -> asked of own devices, not yet answered
  rt::BroadcastSender<std::shared_ptr<const DeviceListUpdate>> device_updates_{kDeviceUpdateCapacity};
};

// The end-to-end encryption of the signed-in client's device; null when its session runs without it.
std::shared_ptr<Encryption> device_encryption(const std::shared_ptr<Client>& client);

// Invites the user, sharing the room's history first when the client's device runs encryption.
Task<Result<void>> invite_with_room_history(Client& client, std::string room_id, std::string user_id);

// Sends a message-like event as its room asks: through the device's encryption, which encrypts it in an
// encrypted room; as it is only for a session that runs without encryption.
Task<Result<std::string>> send_room_event(std::shared_ptr<Client> client, std::string room_id,
                                          std::string type, json content,
                                          std::optional<std::string> transaction_id = std::nullopt);

}  // namespace brelk::matrix
