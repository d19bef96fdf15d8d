#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/matrix/crypto/device_keys.h"
#include "platform/matrix/crypto/olm_account.h"
#include "platform/matrix/crypto/olm_session.h"
#include "platform/matrix/crypto/pk.h"
#include "platform/matrix/crypto/room_decryption.h"

namespace brelk::matrix::crypto {

// A request the machine needs the client to send to the homeserver; its answer goes back through
// `mark_request_sent` with the same id.
struct OutgoingRequest {
  enum class Kind { keys_upload, keys_query, keys_claim, to_device };
  std::string id;
  Kind kind;
  nlohmann::json body;     // the request body (for to_device: {"messages": ...})
  std::string event_type;  // to_device only
};

// What a room's m.room.encryption state asks of its outbound sessions.
struct RoomEncryptionSettings {
  std::uint64_t rotation_period_ms = 604'800'000;  // one week
  std::uint64_t rotation_period_msgs = 100;
};

// A to-device event after Olm decryption (or as it came, when it was not encrypted).
struct ToDeviceEvent {
  std::string sender;
  std::string type;
  nlohmann::json content;
  bool encrypted = false;
  // The sending device's keys, for Olm-encrypted events.
  std::string sender_curve25519{};
  std::string sender_ed25519{};
};

// A device first listed by a keys query answer.
struct DiscoveredDevice {
  std::string device_id;
  std::string display_name;  // "" when the device has none
};
// Devices first listed by a keys query answer, by user id.
using DiscoveredDevices = std::map<std::string, std::vector<DiscoveredDevice>>;

// End-to-end encryption state of one device: its Olm account, the devices it knows, its Olm sessions
// and room keys. Transport-free: it asks for requests and is fed answers and sync data, so the same
// machine runs against any homeserver client and in tests against an in-memory exchange.
class OlmMachine {
 public:
  static Result<std::unique_ptr<OlmMachine>> create(std::string user_id, std::string device_id);
  // The whole state as one JSON text whose secrets are pickled under `pickle_key`; the caller keeps it
  // in the encrypted store only.
  Result<std::string> pickle(std::span<const std::uint8_t> pickle_key) const;
  static Result<std::unique_ptr<OlmMachine>> unpickle(std::span<const std::uint8_t> pickle_key,
                                                      std::string_view pickled);

  const std::string& user_id() const { return user_id_; }
  const std::string& device_id() const { return device_id_; }
  const IdentityKeys& identity_keys() const { return account_.identity_keys(); }
  // This device's signed device keys as uploaded.
  nlohmann::json device_keys() const;

  // Users whose devices the machine must know (room members of encrypted rooms, ourselves).
  void track_users(const std::vector<std::string>& users);
  // Tracks `users` and queries their devices again with the next requests.
  void refresh_users(const std::vector<std::string>& users);
  // Senders of Olm-encrypted events in `to_device_events` whose sending device is not known yet: their
  // devices must be queried before the events can be checked.
  std::vector<std::string> unknown_to_device_senders(const nlohmann::json& to_device_events) const;
  // Signs with this device's Ed25519 key.
  Result<std::string> sign(std::string_view message) const { return account_.sign(message); }
  // Key uploads and key queries that are due.
  std::vector<OutgoingRequest> outgoing_requests(std::uint64_t now_ms);
  Result<void> mark_request_sent(const std::string& request_id, const nlohmann::json& response);
  // A request that could not be sent: what it carried is asked for again by later requests.
  void mark_request_failed(const std::string& request_id) { in_flight_.erase(request_id); }

  // One sync answer's to-device events, device-list changes and one-time-key counts. Room keys are
  // taken in; every other decrypted event is handed back (verification, secrets, ...).
  std::vector<ToDeviceEvent> receive_sync_changes(const nlohmann::json& to_device_events,
                                                  const nlohmann::json& device_lists,
                                                  const nlohmann::json& one_time_key_counts);

  // A /keys/claim for the devices of `users` we have no Olm session with, or nullopt when none is missing.
  std::optional<OutgoingRequest> missing_sessions_request(const std::vector<std::string>& users);
  // Makes sure `room_id` has a current outbound session and returns the to-device messages that share
  // it with every device of `users` that does not have it yet (withheld notices for devices without a
  // session). Rotates the session when it is too old or too used, or when a device left.
  Result<std::vector<OutgoingRequest>> share_room_key(const std::string& room_id,
                                                      const std::vector<std::string>& users,
                                                      const RoomEncryptionSettings& settings,
                                                      std::uint64_t now_ms);
  // Forgets the room's outbound session, so the next share starts a new one with every device (after a
  // share that may not have reached them all).
  void discard_outbound_session(const std::string& room_id) { outbound_.erase(room_id); }
  // Content of an m.room.encrypted event; the room key must have been shared first.
  Result<nlohmann::json> encrypt_room_event(const std::string& room_id, const std::string& type,
                                            const nlohmann::json& content);
  // The {type, content, room_id} payload of an m.room.encrypted event, with "encryption_info":
  // {sender_key, device_id, authenticated}. The event's sender must own the device the room key came
  // from when that device is known; authenticated is set when it is known and the key came from it.
  std::expected<nlohmann::json, DecryptionError> decrypt_room_event(const std::string& room_id,
                                                                    const nlohmann::json& event);
  // Encrypts one to-device event for each listed device (which must have an Olm session).
  Result<OutgoingRequest> encrypt_to_devices(const std::vector<const DeviceKeys*>& devices,
                                             const std::string& type, const nlohmann::json& content);

  const DeviceKeys* device(const std::string& user_id, const std::string& device_id) const;
  std::vector<const DeviceKeys*> devices_of(const std::string& user_id) const;
  bool has_room_key(const std::string& room_id, const std::string& session_id) const;
  // Adds a room key that came from a trusted source (forwarded, or restored from backup).
  Result<void> import_room_key(const nlohmann::json& exported_session, const std::string& room_id);
  // The room keys in the export form used by key backup.
  std::vector<nlohmann::json> export_room_keys() const;
  // (room id, session id) of the room keys received since the last call: events that failed for a
  // missing key can be decrypted again.
  std::vector<std::pair<std::string, std::string>> take_new_room_keys();
  // Devices that keys query answers listed for the first time since the last call.
  DiscoveredDevices take_discovered_devices() { return std::exchange(discovered_, {}); }
  // Room keys not yet in the server-side backup, as the body of PUT /room_keys/keys; they count as
  // backed up once `mark_backed_up` is called with the same body.
  Result<std::optional<nlohmann::json>> backup_request(std::string_view backup_public_key, std::size_t limit);
  void mark_backed_up(const nlohmann::json& backup_body);
  // Imports every session of a GET /room_keys/keys answer that the backup key opens; returns how many.
  std::size_t restore_from_backup(PkDecryption& backup_key, const nlohmann::json& backup);

 private:
  OlmMachine(std::string user_id, std::string device_id, OlmAccountKeys account);

  struct OutboundRoomSession {
    MegolmOutbound session;
    std::uint64_t created_ms = 0;
    std::uint64_t messages = 0;
    RoomEncryptionSettings settings;
    std::set<std::pair<std::string, std::string>> shared_with;  // (user, device)
    std::set<std::pair<std::string, std::string>> withheld_from;
  };
  struct WithheldKey {
    std::string code;
  };

  std::string next_request_id();
  void take_keys_query_response(const nlohmann::json& response);
  void take_keys_claim_response(const nlohmann::json& response);
  std::optional<ToDeviceEvent> decrypt_to_device(const nlohmann::json& event);
  void take_room_key(const ToDeviceEvent& event);
  OlmSessionChannel* session_for(const std::string& curve25519);
  const DeviceKeys* device_by_curve25519(const std::string& curve25519) const;
  Result<void> add_inbound_room_key(const std::string& room_id, const std::string& sender_key,
                                    const std::string& sender_ed25519, MegolmInbound session, bool forwarded);
  std::string inbound_key_id(const std::string& room_id, const std::string& sender_key,
                             const std::string& session_id) const;

  std::string user_id_;
  std::string device_id_;
  OlmAccountKeys account_;
  bool device_keys_uploaded_ = false;
  std::uint64_t uploaded_one_time_keys_ = 0;
  bool one_time_key_count_known_ = false;
  std::uint64_t request_counter_ = 0;

  std::map<std::string, OutgoingRequest::Kind> in_flight_;
  std::set<std::string> tracked_users_;
  std::set<std::string> outdated_users_;
  std::set<std::string> queried_users_;  // in the keys query now in flight
  std::map<std::string, std::map<std::string, DeviceKeys>> devices_;
  std::map<std::string, std::vector<OlmSessionChannel>> olm_sessions_;  // by the other device's curve25519
  std::map<std::string, InboundRoomKey> inbound_keys_;
  std::map<std::string, WithheldKey> withheld_;  // inbound key id -> reason
  std::map<std::string, OutboundRoomSession> outbound_;
  std::vector<std::pair<std::string, std::string>> new_room_keys_;
  DiscoveredDevices discovered_;
  std::set<std::string> backed_up_;  // inbound key ids
};

}  // namespace brelk::matrix::crypto
