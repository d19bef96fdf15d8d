/*
 * Holds a device's end-to-end encryption state for Matrix and does no network work itself: it
 * builds request bodies, the caller sends them and returns the answers through mark_request_sent,
 * matched by id in in_flight_. Device lists come from key queries, Olm sessions from claimed
 * one-time keys or incoming pre-key messages, and room keys over those sessions, by import or from
 * a backup. To write to a room, a caller queries devices, claims missing sessions, calls
 * share_room_key, sends what it returns and then calls encrypt_room_event. pickle and unpickle
 * carry the state across restarts.
 */
#include "platform/matrix/crypto/olm_machine.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "base/log/log.h"
#include "base/log/log.h"
#include "platform/matrix/crypto/backup.h"
#include "platform/matrix/crypto/signed_json.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_matrix::crypto::machine";

// The homeserver adds the name the device was given to the keys it serves, outside what was signed.
std::string display_name_of(const json& device_keys) {
  auto extra = device_keys.find("unsigned");
  return extra == device_keys.end() ? std::string() : json_read::text_at(*extra, "device_display_name");
}

}  // namespace

// The own user starts out tracked and outdated, so the first outgoing_requests call also asks for
// the user's other devices. unpickle relies on this constructor too, but then replaces both sets
// with the stored ones.
OlmMachine::OlmMachine(std::string user_id, std::string device_id, OlmAccountKeys account)
    : user_id_(std::move(user_id)), device_id_(std::move(device_id)), account_(std::move(account)) {
  tracked_users_.insert(user_id_);
  outdated_users_.insert(user_id_);
}

Result<std::unique_ptr<OlmMachine>> OlmMachine::create(std::string user_id, std::string device_id) {
  auto account = OlmAccountKeys::create();
  if (!account) {
    return fail(account.error());
  }
  return std::unique_ptr<OlmMachine>(
      new OlmMachine(std::move(user_id), std::move(device_id), std::move(*account)));
}

// The counter is part of the pickle, so ids go on after a restore instead of starting over: a
// stored value of 41 gives "req42" next.
std::string OlmMachine::next_request_id() {
  return "req" + std::to_string(++request_counter_);
}

// Builds the signed description of this device that goes into the first key upload. Key names
// carry the algorithm and the device id, as in "ed25519:DEVICE", and the signature is filed under
// that same ed25519 name. The object is complete before it is signed; a field added after
// sign_json would not be covered by the signature.
json OlmMachine::device_keys() const {
  json keys = {{"user_id", user_id_},
               {"device_id", device_id_},
               {"algorithms", {kOlmAlgorithm, kMegolmAlgorithm}},
               {"keys",
                {{"curve25519:" + device_id_, identity_keys().curve25519},
                 {"ed25519:" + device_id_, identity_keys().ed25519}}}};
  (void)sign_json(keys, user_id_, "ed25519:" + device_id_,
                  [this](std::string_view m) { return account_.sign(m); });
  return keys;
}

// Marks a user outdated only on first sight, so calling this again with the same room members
// causes no new query. Use refresh_users to force one.
void OlmMachine::track_users(const std::vector<std::string>& users) {
  for (const auto& user : users) {
    if (tracked_users_.insert(user).second) {
      outdated_users_.insert(user);
    }
  }
}

// Marks users outdated even when they are already tracked, so the next keys_query asks for them
// again.
void OlmMachine::refresh_users(const std::vector<std::string>& users) {
  for (const auto& user : users) {
    tracked_users_.insert(user);
    outdated_users_.insert(user);
  }
}

// Scans the devices of all users, since devices_ is indexed by user and device id and not by key.
// The pointer refers into devices_ and stops being valid when a key query response replaces that
// user's map.
const DeviceKeys* OlmMachine::device_by_curve25519(const std::string& curve25519) const {
  for (const auto& [user, by_device] : devices_) {
    for (const auto& [id, keys] : by_device) {
      if (keys.curve25519 == curve25519) {
        return &keys;
      }
    }
  }
  return nullptr;
}

// Names the senders whose encrypted messages come from a device not in devices_, or from one filed
// under another user. decrypt_to_device looks for the sending device among the sender's known
// devices, so a caller should run this before receive_sync_changes, and refresh and query the
// users it returns first. The set removes duplicates, and events without a sender are left out.
std::vector<std::string> OlmMachine::unknown_to_device_senders(const json& to_device_events) const {
  std::set<std::string> unknown;
  for (const auto& event : to_device_events.is_array() ? to_device_events : json::array()) {
    if (json_read::text_at(event, "type") != "m.room.encrypted") {
      continue;
    }
    const std::string sender = json_read::text_at(event, "sender");
    const DeviceKeys* known =
        device_by_curve25519(json_read::text_at(event.value("content", json::object()), "sender_key"));
    if (!sender.empty() && (known == nullptr || known->user_id != sender)) {
      unknown.insert(sender);
    }
  }
  return {unknown.begin(), unknown.end()};
}

// Offers at most one keys_upload and one keys_query at a time. While one is in in_flight_, no
// second of its kind is built, so this can be called after each sync without sending the same keys
// twice. An entry leaves in_flight_ only through mark_request_sent; the map is not pickled, so a
// restored machine offers unfinished work again.
std::vector<OutgoingRequest> OlmMachine::outgoing_requests(std::uint64_t /*now_ms*/) {
  std::vector<OutgoingRequest> requests;
  auto in_flight = [this](OutgoingRequest::Kind kind) {
    return std::any_of(in_flight_.begin(), in_flight_.end(),
                       [kind](const auto& entry) { return entry.second == kind; });
  };

  if (!in_flight(OutgoingRequest::Kind::keys_upload)) {
    json body = json::object();
    if (!device_keys_uploaded_) {
      body["device_keys"] = device_keys();
    }
    // Keep half of what the account can hold on the server; libolm forgets the oldest beyond that.
    const std::uint64_t target = account_.max_one_time_keys() / 2;
    // Before the first upload the server holds nothing, so the full target is made. Later a known
    // count is needed, because an unknown one would look like zero. With room for 100 keys the
    // target is 50: a count of 30 leads to 20 new keys, and a count of 50 to no upload. The
    // comparison also keeps the unsigned subtraction below from wrapping.
    if (!device_keys_uploaded_ || (one_time_key_count_known_ && uploaded_one_time_keys_ < target)) {
      std::uint64_t missing = device_keys_uploaded_ ? target - uploaded_one_time_keys_ : target;
      if (account_.generate_one_time_keys(missing)) {
        json one_time = json::object();
        // This returns all unpublished keys, not just those generated above. Keys left from an
        // upload that was never confirmed are therefore sent again, and the body can hold more
        // than `missing`.
        const json generated = account_.unpublished_one_time_keys().value("curve25519", json::object());
        for (const auto& [key_id, key] : generated.items()) {
          json signed_key = {{"key", key}};
          (void)sign_json(signed_key, user_id_, "ed25519:" + device_id_,
                          [this](std::string_view m) { return account_.sign(m); });
          one_time["signed_curve25519:" + key_id] = signed_key;
        }
        body["one_time_keys"] = one_time;
      }
      // The fallback key is made only along with the first upload. Its "fallback" marker is set
      // before signing and so is part of what the signature covers.
      if (!device_keys_uploaded_ && account_.generate_fallback_key()) {
        json fallback = json::object();
        const json generated = account_.unpublished_fallback_key().value("curve25519", json::object());
        for (const auto& [key_id, key] : generated.items()) {
          json signed_key = {{"key", key}, {"fallback", true}};
          (void)sign_json(signed_key, user_id_, "ed25519:" + device_id_,
                          [this](std::string_view m) { return account_.sign(m); });
          fallback["signed_curve25519:" + key_id] = signed_key;
        }
        body["fallback_keys"] = fallback;
      }
    }
    // The body stays empty when the device keys are already uploaded and the server has enough
    // one-time keys; then no request is made.
    if (!body.empty()) {
      OutgoingRequest request{next_request_id(), OutgoingRequest::Kind::keys_upload, std::move(body), {}};
      in_flight_[request.id] = request.kind;
      requests.push_back(std::move(request));
    }
  }

  if (!outdated_users_.empty() && !in_flight(OutgoingRequest::Kind::keys_query)) {
    json wanted = json::object();
    for (const auto& user : outdated_users_) {
      // An empty array asks the server for all of the user's devices.
      wanted[user] = json::array();
    }
    // The response handler works from this snapshot. A user who first becomes outdated after the
    // request was built is not in it, and so stays marked for the next query.
    queried_users_ = outdated_users_;
    OutgoingRequest request{next_request_id(),
                            OutgoingRequest::Kind::keys_query,
                            json{{"device_keys", wanted}, {"timeout", 10000}},
                            {}};
    in_flight_[request.id] = request.kind;
    requests.push_back(std::move(request));
  }
  return requests;
}

// Takes the server's answer to a request built here. The id is removed before the answer is
// handled, so it works once: a second call with the same id fails as unknown, as does an id from
// before a restore. Call it only after the server has accepted the request, since for an upload it
// marks the keys as published.
Result<void> OlmMachine::mark_request_sent(const std::string& request_id, const json& response) {
  auto it = in_flight_.find(request_id);
  if (it == in_flight_.end()) {
    return fail("crypto: unknown request " + request_id);
  }
  OutgoingRequest::Kind kind = it->second;
  in_flight_.erase(it);
  switch (kind) {
    case OutgoingRequest::Kind::keys_upload:
      // outgoing_requests generates no keys while an upload is in flight, so none have been added
      // since the body was built.
      account_.mark_keys_as_published();
      device_keys_uploaded_ = true;
      // The server's own count replaces the local one instead of being added to it; a missing
      // entry reads as zero and leads to a top-up.
      uploaded_one_time_keys_ =
          response.value("one_time_key_counts", json::object()).value("signed_curve25519", 0);
      one_time_key_count_known_ = true;
      break;
    case OutgoingRequest::Kind::keys_query:
      take_keys_query_response(response);
      break;
    case OutgoingRequest::Kind::keys_claim:
      take_keys_claim_response(response);
      break;
    // Sending to devices brings back nothing to store; the id only had to be cleared.
    case OutgoingRequest::Kind::to_device:
      break;
  }
  return {};
}

// Rebuilds the device map of each user asked about. Only users in queried_users_ are read, so
// entries for others in the response are ignored. Devices missing from the answer, or whose keys
// fail verification, do not make it into the new map.
void OlmMachine::take_keys_query_response(const json& response) {
  const json all = response.value("device_keys", json::object());
  for (const auto& user : queried_users_) {
    outdated_users_.erase(user);
    if (!all.contains(user) || !all[user].is_object()) {
      continue;  // the server could not answer for this user; keep what we knew
    }
    std::map<std::string, DeviceKeys> fresh;
    for (const auto& [device_id, keys] : all[user].items()) {
      auto verified = verify_device_keys(keys, user, device_id);
      if (!verified) {
        LOG_WARN("crypto: ignoring keys of {} {}: {}", user, device_id, verified.error().message());
        continue;
      }
      // A device id keeps its identity key for life; a change means someone else is using the id.
      if (auto known = devices_[user].find(device_id);
          known != devices_[user].end() && known->second.ed25519 != verified->ed25519) {
        LOG_WARN("crypto: device {} {} changed its identity key; keeping the old one", user, device_id);
        fresh.emplace(device_id, known->second);
        continue;
      }
      // This device's real key is in the account, so the server's listing can be checked against
      // it directly and does not need an earlier record.
      if (user == user_id_ && device_id == device_id_ && verified->ed25519 != identity_keys().ed25519) {
        LOG_WARN("crypto: the server lists other keys for this device; ignoring them");
        continue;
      }
      // Must be tested before devices_[user] is replaced below, or the device would no longer
      // count as new. On the first query for a user, all accepted devices are recorded here.
      if (!devices_[user].contains(device_id)) {
        discovered_[user].push_back({device_id, display_name_of(keys)});
      }
      fresh.emplace(device_id, std::move(*verified));
    }
    // Replacing the whole map is what drops devices the user has removed. It also ends the life of
    // DeviceKeys pointers obtained earlier for this user, so do not hold them across a key query
    // response.
    devices_[user] = std::move(fresh);
  }
  queried_users_.clear();
}

// Asks for one one-time key for each listed user's device that has no entry in olm_sessions_. It
// only sees devices already in devices_, so the key query has to be finished first. This device is
// skipped, as it does not send to itself. Returns nullopt when there is nothing to claim.
std::optional<OutgoingRequest> OlmMachine::missing_sessions_request(const std::vector<std::string>& users) {
  json wanted = json::object();
  for (const auto& user : users) {
    for (const auto& [device_id, keys] : devices_[user]) {
      if (user == user_id_ && device_id == device_id_) {
        continue;
      }
      if (!olm_sessions_.contains(keys.curve25519)) {
        wanted[user][device_id] = "signed_curve25519";
      }
    }
  }
  if (wanted.empty()) {
    return std::nullopt;
  }
  OutgoingRequest request{next_request_id(),
                          OutgoingRequest::Kind::keys_claim,
                          json{{"one_time_keys", wanted}, {"timeout", 10000}},
                          {}};
  in_flight_[request.id] = request.kind;
  return request;
}

// Opens an Olm session for each claimed key. A device that is unknown, got no key, or whose key is
// refused is passed over without stopping the others; share_room_key later sends it a withheld
// notice if it still has no session.
void OlmMachine::take_keys_claim_response(const json& response) {
  const json claimed = response.value("one_time_keys", json::object());
  for (const auto& [user, by_device] : claimed.items()) {
    for (const auto& [device_id, keys] : by_device.items()) {
      const DeviceKeys* known = device(user, device_id);
      if (known == nullptr || !keys.is_object() || keys.empty()) {
        continue;
      }
      // The server chooses which key to hand out, so the key is checked against the device's known
      // keys before a session is built on it. Only the first entry is read, since one key per
      // device was asked for.
      auto one_time = verify_one_time_key(keys.begin().value(), *known);
      if (!one_time) {
        LOG_WARN("crypto: one-time key of {} {} refused: {}", user, device_id, one_time.error().message());
        continue;
      }
      auto session = OlmSessionChannel::outbound(account_, known->curve25519, *one_time);
      if (!session) {
        LOG_WARN("crypto: no session with {} {}: {}", user, device_id, session.error().message());
        continue;
      }
      // Sessions are added at the end, and session_for picks the last one, so the new session is
      // used for sending from now on. Older ones are kept because messages encrypted with them may
      // still arrive.
      olm_sessions_[known->curve25519].push_back(std::move(*session));
    }
  }
}

// Returns the most recently added session, or null. A found entry may hold an empty list, because
// decrypt_to_device creates one when it looks up a sender key it has not met. The pointer refers
// into the vector, so adding another session for the same key can invalidate it.
OlmSessionChannel* OlmMachine::session_for(const std::string& curve25519) {
  auto it = olm_sessions_.find(curve25519);
  if (it == olm_sessions_.end() || it->second.empty()) {
    return nullptr;
  }
  return &it->second.back();
}

const DeviceKeys* OlmMachine::device(const std::string& user_id, const std::string& device_id) const {
  auto user = devices_.find(user_id);
  if (user == devices_.end()) {
    return nullptr;
  }
  auto found = user->second.find(device_id);
  return found == user->second.end() ? nullptr : &found->second;
}

// The pointers refer into devices_ and last only until the user's map is replaced; an unknown user
// gives an empty list.
std::vector<const DeviceKeys*> OlmMachine::devices_of(const std::string& user_id) const {
  std::vector<const DeviceKeys*> out;
  if (auto user = devices_.find(user_id); user != devices_.end()) {
    for (const auto& [id, keys] : user->second) {
      out.push_back(&keys);
    }
  }
  return out;
}

// Takes in the encryption parts of a sync. Device changes and key counts are only noted here and
// acted on by the next outgoing_requests. Room keys are consumed and show up through
// take_new_room_keys, while other to-device events are returned to the caller.
std::vector<ToDeviceEvent> OlmMachine::receive_sync_changes(const json& to_device_events,
                                                            const json& device_lists,
                                                            const json& one_time_key_counts) {
  for (const auto& user : device_lists.value("changed", json::array())) {
    // Changes for users who are not tracked are dropped; track_users marks such a user outdated if
    // they become relevant later.
    if (user.is_string() && tracked_users_.contains(user.get<std::string>())) {
      outdated_users_.insert(user.get<std::string>());
    }
  }
  if (one_time_key_counts.is_object()) {
    // A counts object without this entry means zero keys are left, which makes the next
    // outgoing_requests top them up.
    uploaded_one_time_keys_ = one_time_key_counts.value("signed_curve25519", 0);
    one_time_key_count_known_ = true;
  }
  std::vector<ToDeviceEvent> out;
  for (const auto& event : to_device_events.is_array() ? to_device_events : json::array()) {
    std::string type = json_read::text_at(event, "type");
    std::string sender = json_read::text_at(event, "sender");
    if (type == "m.room.encrypted") {
      auto decrypted = decrypt_to_device(event);
      if (!decrypted) {
        continue;
      }
      // A room key is stored at once and not returned, so events later in the same sync, and the
      // room events that need it, find it in place.
      if (decrypted->type == "m.room_key") {
        take_room_key(*decrypted);
      } else {
        out.push_back(std::move(*decrypted));
      }
    } else if (type == "m.room_key.withheld") {
      const json& content = event.value("content", json::object());
      // Filed under the same id a room key would have, so decrypt_room_event can report the
      // sender's code instead of a plain missing key. add_inbound_room_key removes the entry if
      // the key arrives after all.
      withheld_[inbound_key_id(
          json_read::text_at(content, "room_id"), json_read::text_at(content, "sender_key"),
          json_read::text_at(content, "session_id"))] = {json_read::text_at(content, "code")};
    } else if (type == "m.room_key" || type == "m.forwarded_room_key") {
      // Only an Olm message ties a key to the device that sent it, so keys sent in the clear are
      // never stored.
      LOG_WARN("crypto: ignoring an unencrypted {} from {}", type, sender);
    } else if (!type.empty()) {
      // The false marks the event as having arrived unencrypted; events from decrypt_to_device
      // carry true there.
      out.push_back(ToDeviceEvent{sender, type, event.value("content", json::object()), false});
    }
  }
  return out;
}

// Decrypts one Olm message and ties it to a known device of its sender. Existing sessions are
// tried first, then a new one for a pre-key message, and the plaintext is accepted only after
// check_olm_payload passes. Returns nullopt for another algorithm, a message for other devices, a
// failed decryption or a refused payload.
std::optional<ToDeviceEvent> OlmMachine::decrypt_to_device(const json& event) {
  const json& content = event.value("content", json::object());
  std::string sender = json_read::text_at(event, "sender");
  std::string sender_key = json_read::text_at(content, "sender_key");
  if (json_read::text_at(content, "algorithm") != kOlmAlgorithm) {
    return std::nullopt;
  }
  const json ciphertexts = content.value("ciphertext", json::object());
  if (!ciphertexts.contains(identity_keys().curve25519)) {
    return std::nullopt;  // not encrypted for this device
  }
  const json& mine = ciphertexts[identity_keys().curve25519];
  // Olm has two message types: 0 is a pre-key message that can start a session, 1 an ordinary one.
  // A missing type is read as 1, so it can only match a session that already exists.
  OlmMessage message{mine.value("type", std::size_t{1}), json_read::text_at(mine, "body")};

  std::optional<std::string> plaintext;
  for (auto& session : olm_sessions_[sender_key]) {
    // A pre-key message names the session it belongs to, so sessions that do not match are skipped
    // without trying to decrypt. Ordinary messages carry no such hint and are tried against each
    // session in turn.
    if (message.type == 0 && !session.matches_inbound(sender_key, message.body)) {
      continue;
    }
    if (auto decrypted = session.decrypt(message)) {
      plaintext = std::move(*decrypted);
      break;
    }
  }
  // Reached when no stored session could read a pre-key message, which is the normal case for
  // first contact from a device.
  if (!plaintext && message.type == 0) {
    auto session = OlmSessionChannel::inbound(account_, sender_key, message.body);
    if (session) {
      // The new session is stored only after it has decrypted its first message, so a message that
      // cannot be read leaves no session behind. Stored last, it also becomes the one session_for
      // uses for replies.
      if (auto decrypted = session->decrypt(message)) {
        plaintext = std::move(*decrypted);
        olm_sessions_[sender_key].push_back(std::move(*session));
      }
    }
  }
  if (!plaintext) {
    LOG_WARN("crypto: could not decrypt a to-device message from {}", sender);
    return std::nullopt;
  }

  const DeviceKeys* sending_device = nullptr;
  // Only the claimed sender's devices are searched. If a message names one user as sender but uses
  // the key of another user's device, sending_device stays null.
  for (const DeviceKeys* candidate : devices_of(sender)) {
    if (candidate->curve25519 == sender_key) {
      sending_device = candidate;
    }
  }
  // The Olm envelope itself is unsigned, so the decrypted payload is compared with it: claimed
  // sender, sending device, and this device as recipient. The lines below use sending_device
  // without a test of their own and depend on a null one being refused here.
  auto payload =
      check_olm_payload(*plaintext, OlmEnvelope{sender, sending_device, user_id_, identity_keys().ed25519});
  if (!payload) {
    LOG_WARN("crypto: to-device message from {} refused: {}", sender, payload.error().message());
    return std::nullopt;
  }
  ToDeviceEvent out{sender,
                    json_read::text_at(*payload, "type"),
                    (*payload)["content"],
                    true,
                    sender_key,
                    sending_device->ed25519};
  // A forwarded key's sender_key names the session's creator, not the device that forwarded it.
  if (out.type != "m.forwarded_room_key") {
    // Overwrites whatever the payload says in these fields. take_room_key files the key under
    // them, so they have to come from the session and the device list and not from the message's
    // author.
    out.content["sender_key"] = sender_key;
    out.content["sender_ed25519"] = sending_device->ed25519;
  }
  return out;
}

// Gives, for example, "!room|senderkey|sessionid". withheld_ and backed_up_ store these ids in the
// pickle, so a change of format would leave old entries there that no longer match any key.
std::string OlmMachine::inbound_key_id(const std::string& room_id, const std::string& sender_key,
                                       const std::string& session_id) const {
  return room_id + "|" + sender_key + "|" + session_id;
}

// Stores a room key unless the one already held is as good or better. A Megolm session can only
// read from its first known index onwards, so the lower index wins: with 5 held, a copy starting
// at 5 or 9 is ignored and one starting at 2 replaces it. Ignoring a copy still counts as success.
Result<void> OlmMachine::add_inbound_room_key(const std::string& room_id, const std::string& sender_key,
                                              const std::string& sender_ed25519, MegolmInbound session,
                                              bool forwarded) {
  std::string id = inbound_key_id(room_id, sender_key, session.id());
  if (auto known = inbound_keys_.find(id);
      known != inbound_keys_.end() &&
      known->second.session.first_known_index() <= session.first_known_index()) {
    return {};  // what we hold already reads at least as far back
  }
  withheld_.erase(id);
  // The backup may hold the shorter copy, so the key is put up for backup again.
  backed_up_.erase(id);
  // session.id() has to be read before the session is moved into the map below.
  new_room_keys_.emplace_back(room_id, session.id());
  inbound_keys_.insert_or_assign(
      id, InboundRoomKey{std::move(session), room_id, sender_key, sender_ed25519, forwarded, {}});
  return {};
}

// Stores a room key that came over Olm. The sender_key and sender_ed25519 read here are the ones
// decrypt_to_device wrote into the content, so this must not be given an event that did not pass
// through it.
void OlmMachine::take_room_key(const ToDeviceEvent& event) {
  const json& content = event.content;
  if (json_read::text_at(content, "algorithm") != kMegolmAlgorithm) {
    return;
  }
  auto session = MegolmInbound::from_session_key(json_read::text_at(content, "session_key"));
  // The real session id comes from the key itself. Without this comparison a sender could announce
  // one session and deliver the key of another.
  if (!session || session->id() != json_read::text_at(content, "session_id")) {
    LOG_WARN("crypto: refusing a room key from {} whose session does not match", event.sender);
    return;
  }
  (void)add_inbound_room_key(json_read::text_at(content, "room_id"),
                             json_read::text_at(content, "sender_key"),
                             json_read::text_at(content, "sender_ed25519"), std::move(*session), false);
}

// Ignores the sender key, so it is true if a key from any device matches the room and session. It
// does not tell from which message index the key can read.
bool OlmMachine::has_room_key(const std::string& room_id, const std::string& session_id) const {
  return std::any_of(inbound_keys_.begin(), inbound_keys_.end(), [&](const auto& entry) {
    return entry.second.room_id == room_id && entry.second.session.id() == session_id;
  });
}

// Encrypts the same content separately for each device, since every Olm session has its own
// ratchet. One device without a session fails the whole call and no request is registered, so
// callers pass only devices for which session_for finds one. The request enters in_flight_ so that
// mark_request_sent will accept its id.
Result<OutgoingRequest> OlmMachine::encrypt_to_devices(const std::vector<const DeviceKeys*>& devices,
                                                       const std::string& type, const json& content) {
  json messages = json::object();
  for (const DeviceKeys* target : devices) {
    OlmSessionChannel* session = session_for(target->curve25519);
    if (session == nullptr) {
      return fail("crypto: no Olm session with " + target->user_id + " " + target->device_id);
    }
    // Sender, recipient and their ed25519 keys go inside the encryption. The receiver can compare
    // them with the outer envelope, as decrypt_to_device does here, and notice a message passed on
    // to someone it was not meant for.
    json payload = {{"type", type},
                    {"content", content},
                    {"sender", user_id_},
                    {"sender_device", device_id_},
                    {"recipient", target->user_id},
                    {"recipient_keys", {{"ed25519", target->ed25519}}},
                    {"keys", {{"ed25519", identity_keys().ed25519}}}};
    auto message = session->encrypt(payload.dump());
    if (!message) {
      return fail(message.error());
    }
    messages[target->user_id][target->device_id] = {
        {"algorithm", kOlmAlgorithm},
        {"sender_key", identity_keys().curve25519},
        {"ciphertext", {{target->curve25519, {{"type", message->type}, {"body", message->body}}}}}};
  }
  OutgoingRequest request{next_request_id(), OutgoingRequest::Kind::to_device, json{{"messages", messages}},
                          "m.room.encrypted"};
  in_flight_[request.id] = request.kind;
  return request;
}

// Makes sure the room has a fresh outbound session and that each member device has either received
// its key or been told why not. Call it before encrypt_room_event with the full list of users,
// because a device missing from the list is treated as having left. Calling it again with nothing
// changed returns no requests. Returned requests must be sent before the message, or the devices
// cannot read it.
Result<std::vector<OutgoingRequest>> OlmMachine::share_room_key(const std::string& room_id,
                                                                const std::vector<std::string>& users,
                                                                const RoomEncryptionSettings& settings,
                                                                std::uint64_t now_ms) {
  // Built from devices_, so a device that a key query has removed counts as gone even if its user
  // is still in the room.
  std::set<std::pair<std::string, std::string>> members;
  for (const auto& user : users) {
    for (const DeviceKeys* keys : devices_of(user)) {
      if (!(user == user_id_ && keys->device_id == device_id_)) {
        members.emplace(user, keys->device_id);
      }
    }
  }

  auto current = outbound_.find(room_id);
  bool rotate = current == outbound_.end();
  if (!rotate) {
    const OutboundRoomSession& session = current->second;
    bool someone_left = std::any_of(session.shared_with.begin(), session.shared_with.end(),
                                    [&](const auto& device) { return !members.contains(device); });
    // Someone who left still holds the old key and could read on, so it is replaced. The limits
    // are those stored when the session was made; new settings take effect at the next rotation.
    // With a limit of 100 messages, the call after the 100th rotates. If now_ms lies before
    // created_ms, the unsigned difference wraps to a huge number and also rotates.
    rotate = someone_left || session.messages >= session.settings.rotation_period_msgs ||
             now_ms - session.created_ms >= session.settings.rotation_period_ms;
  }
  if (rotate) {
    auto created = MegolmOutbound::create();
    if (!created) {
      return fail(created.error());
    }
    // An outbound session cannot decrypt, so this device keeps an inbound copy to read its own
    // messages. It is taken before anything is encrypted, while session_key still starts at the
    // first index.
    auto own_copy = MegolmInbound::from_session_key(created->session_key());
    if (!own_copy) {
      return fail(own_copy.error());
    }
    (void)add_inbound_room_key(room_id, identity_keys().curve25519, identity_keys().ed25519,
                               std::move(*own_copy), false);
    // The new entry has empty shared_with and withheld_from sets, so the loop below treats every
    // member device as not yet served.
    outbound_.insert_or_assign(room_id,
                               OutboundRoomSession{std::move(*created), now_ms, 0, settings, {}, {}});
    LOG_INFO("crypto: new room key for {}", room_id);
  }
  OutboundRoomSession& outbound = outbound_.at(room_id);

  std::vector<const DeviceKeys*> with_session;
  json withheld = json::object();
  for (const auto& [user, device_id] : members) {
    // Each device gets the key or a notice once per session; both sets are cleared only by
    // rotation.
    if (outbound.shared_with.contains({user, device_id}) ||
        outbound.withheld_from.contains({user, device_id})) {
      continue;
    }
    const DeviceKeys* keys = device(user, device_id);
    // keys cannot be null here: members was filled from devices_ in this same call, and devices_
    // has not changed since.
    if (session_for(keys->curve25519) != nullptr) {
      with_session.push_back(keys);
      outbound.shared_with.emplace(user, device_id);
    } else {
      // Sent unencrypted, since there is no Olm session to carry it. It contains ids and a reason
      // but not the key itself.
      withheld[user][device_id] = {{"room_id", room_id},
                                   {"algorithm", kMegolmAlgorithm},
                                   {"session_id", outbound.session.id()},
                                   {"sender_key", identity_keys().curve25519},
                                   {"code", "m.no_olm"},
                                   {"reason", "Unable to establish a secure channel."}};
      outbound.withheld_from.emplace(user, device_id);
    }
  }

  std::vector<OutgoingRequest> requests;
  if (!with_session.empty()) {
    // session_key gives the ratchet at its current position. A device added after 10 messages
    // therefore gets a key that starts at index 10 and cannot read the earlier ones.
    json room_key = {{"algorithm", kMegolmAlgorithm},
                     {"room_id", room_id},
                     {"session_id", outbound.session.id()},
                     {"session_key", outbound.session.session_key()}};
    auto request = encrypt_to_devices(with_session, "m.room_key", room_key);
    if (!request) {
      return fail(request.error());
    }
    requests.push_back(std::move(*request));
  }
  if (!withheld.empty()) {
    OutgoingRequest request{next_request_id(), OutgoingRequest::Kind::to_device, json{{"messages", withheld}},
                            "m.room_key.withheld"};
    in_flight_[request.id] = request.kind;
    requests.push_back(std::move(request));
  }
  return requests;
}

// Encrypts with the room's current session and never rotates it; that is decided in
// share_room_key, which must have run for this room at least once. Encrypting moves the ratchet
// on, so the machine should be pickled again afterwards: going back to an older pickle would use
// the same message index twice.
Result<json> OlmMachine::encrypt_room_event(const std::string& room_id, const std::string& type,
                                            const json& content) {
  auto it = outbound_.find(room_id);
  if (it == outbound_.end()) {
    return fail("crypto: no room key shared for " + room_id);
  }
  // The room id is repeated inside the ciphertext so that a receiver can tell if the event was
  // moved to another room.
  json payload = {{"type", type}, {"content", content}, {"room_id", room_id}};
  auto ciphertext = it->second.session.encrypt(payload.dump());
  if (!ciphertext) {
    return fail(ciphertext.error());
  }
  // Counted only after a successful encryption; share_room_key compares this number with the
  // rotation limit.
  ++it->second.messages;
  return json{{"algorithm", kMegolmAlgorithm},
              {"sender_key", identity_keys().curve25519},
              {"ciphertext", *ciphertext},
              {"session_id", it->second.session.id()},
              {"device_id", device_id_}};
}

// Finds the room key, checks that the event's sender fits the device the key came from, and then
// decrypts. The result says how far the origin can be relied on: "authenticated" needs a key that
// was not forwarded or imported and whose device is this one or a known one. If that device is
// unknown, the event is still decrypted, with a null device_id and "authenticated" false.
std::expected<json, DecryptionError> OlmMachine::decrypt_room_event(const std::string& room_id,
                                                                    const json& event) {
  const json content = event.value("content", json::object());
  std::string session_id = json_read::text_at(content, "session_id");
  std::string sender_key = json_read::text_at(content, "sender_key");
  InboundRoomKey* key = nullptr;
  if (!sender_key.empty()) {
    if (auto it = inbound_keys_.find(inbound_key_id(room_id, sender_key, session_id));
        it != inbound_keys_.end()) {
      key = &it->second;
    }
  } else {
    // Without a sender key the id cannot be built, so the keys are searched by room and session id
    // alone.
    for (auto& [id, candidate] : inbound_keys_) {
      if (candidate.room_id == room_id && candidate.session.id() == session_id) {
        key = &candidate;
      }
    }
  }
  if (key == nullptr) {
    if (auto withheld = withheld_.find(inbound_key_id(room_id, sender_key, session_id));
        withheld != withheld_.end()) {
      return std::unexpected(DecryptionError{DecryptionFailure::withheld, withheld->second.code});
    }
    return std::unexpected(DecryptionError{DecryptionFailure::missing_key, "no room key for this session"});
  }
  // The room key names the device it came from; a sender who does not own that device is forging.
  const std::string sender = json_read::text_at(event, "sender");
  const bool own_key = key->sender_key == identity_keys().curve25519;
  // This device is recognised by its own account key, so its messages can be read before any key
  // query has listed it.
  const DeviceKeys* origin = own_key ? nullptr : device_by_curve25519(key->sender_key);
  // An unknown origin is let through here, since there is no owner to compare with; it shows up in
  // "authenticated" instead.
  if ((own_key && sender != user_id_) || (origin != nullptr && origin->user_id != sender)) {
    return std::unexpected(
        DecryptionError{DecryptionFailure::sender_mismatch, "the room key belongs to another user's device"});
  }
  // An imported key may carry no claimed signing key, and then there is nothing to compare. When
  // there is one, it has to match the device's ed25519 key.
  if (origin != nullptr && !key->sender_ed25519.empty() && origin->ed25519 != key->sender_ed25519) {
    return std::unexpected(DecryptionError{DecryptionFailure::sender_mismatch,
                                           "the room key's signing key is not the device's"});
  }
  // The crypto:: qualifier selects the free function; without it the name would resolve to this
  // member.
  auto payload = crypto::decrypt_room_event(
      *key, EncryptedRoomEvent{room_id, json_read::text_at(event, "event_id"), content});
  if (!payload) {
    return payload;
  }
  (*payload)["encryption_info"] = {{"sender_key", key->sender_key},
                                   {"device_id", own_key  ? json(device_id_)
                                                 : origin ? json(origin->device_id)
                                                          : json()},
                                   {"session_id", session_id},
                                   {"authenticated", !key->forwarded && (own_key || origin != nullptr)}};
  return payload;
}

// Adds a key from an export or a backup. It is stored as forwarded, because nothing shows that it
// came straight from its creator, and decrypt_room_event will then not call its messages
// authenticated. The room comes from the caller and not from the exported object.
Result<void> OlmMachine::import_room_key(const json& exported, const std::string& room_id) {
  if (json_read::text_at(exported, "algorithm") != kMegolmAlgorithm) {
    return fail("crypto: unsupported room key algorithm");
  }
  auto session = MegolmInbound::import(json_read::text_at(exported, "session_key"));
  if (!session) {
    return fail(session.error());
  }
  // The id is optional in the export, but if it is present it must match the one derived from the
  // key. restore_from_backup always fills it in, so backed-up keys are compared too.
  if (!json_read::text_at(exported, "session_id").empty() &&
      session->id() != json_read::text_at(exported, "session_id")) {
    return fail("crypto: imported key does not match its session id");
  }
  return add_inbound_room_key(
      room_id, json_read::text_at(exported, "sender_key"),
      json_read::text_at(exported.value("sender_claimed_keys", json::object()), "ed25519"),
      std::move(*session), true);
}

// Exports each key from its first known index, the widest range it can read. A key that libolm
// cannot export is left out without failing the rest.
std::vector<json> OlmMachine::export_room_keys() const {
  std::vector<json> out;
  for (const auto& [id, key] : inbound_keys_) {
    auto exported = key.session.export_at(key.session.first_known_index());
    if (!exported) {
      continue;
    }
    out.push_back(json{{"algorithm", kMegolmAlgorithm},
                       {"room_id", key.room_id},
                       {"sender_key", key.sender_key},
                       {"session_id", key.session.id()},
                       {"session_key", *exported},
                       {"sender_claimed_keys", {{"ed25519", key.sender_ed25519}}},
                       {"forwarding_curve25519_key_chain", json::array()}});
  }
  return out;
}

}  // namespace brelk::matrix::crypto

namespace brelk::matrix::crypto {

// Hands over the room and session ids added since the last call and empties the list, so each is
// reported once. Useful for retrying events that failed for lack of a key.
std::vector<std::pair<std::string, std::string>> OlmMachine::take_new_room_keys() {
  return std::exchange(new_room_keys_, {});
}

// Builds an upload of up to `limit` keys that are not in backed_up_, or nullopt if there are none.
// It changes no state: once the server has stored the body, pass it to mark_backed_up, or the same
// keys are chosen again. With 250 keys and a limit of 100, three such rounds send 100, 100 and 50.
// One failed encryption abandons the whole batch.
Result<std::optional<json>> OlmMachine::backup_request(std::string_view backup_public_key,
                                                       std::size_t limit) {
  json rooms = json::object();
  std::size_t count = 0;
  for (const auto& [id, key] : inbound_keys_) {
    if (backed_up_.contains(id) || count >= limit) {
      continue;
    }
    auto exported = key.session.export_at(key.session.first_known_index());
    if (!exported) {
      continue;
    }
    // Room and session id are not in the encrypted part, as they are the keys of the surrounding
    // object; restore_from_backup takes them from there.
    json session = {{"algorithm", kMegolmAlgorithm},
                    {"sender_key", key.sender_key},
                    {"session_key", *exported},
                    {"sender_claimed_keys", {{"ed25519", key.sender_ed25519}}},
                    {"forwarding_curve25519_key_chain", json::array()}};
    auto data = encrypt_backup_session(backup_public_key, session);
    if (!data) {
      return fail(data.error());
    }
    rooms[key.room_id]["sessions"][key.session.id()] = {
        {"first_message_index", key.session.first_known_index()},
        {"forwarded_count", key.forwarded ? 1 : 0},
        {"is_verified", !key.forwarded},
        {"session_data", *data}};
    ++count;
  }
  if (count == 0) {
    return std::optional<json>();
  }
  return std::optional<json>(json{{"rooms", rooms}});
}

// Takes the body that backup_request built. It lists keys by room and session without the sender
// key that inbound ids need, so the ids are found by searching inbound_keys_.
void OlmMachine::mark_backed_up(const json& backup_body) {
  const json rooms = backup_body.value("rooms", json::object());
  for (const auto& [room_id, room] : rooms.items()) {
    const json sessions = room.value("sessions", json::object());
    for (const auto& [session_id, ignored] : sessions.items()) {
      for (const auto& [id, key] : inbound_keys_) {
        if (key.room_id == room_id && key.session.id() == session_id) {
          backed_up_.insert(id);
        }
      }
    }
  }
}

// Imports what it can and returns how many entries succeeded. Entries that cannot be opened or
// imported are skipped, so one bad entry does not stop the restore. A key already held in an equal
// or better form still counts, because import_room_key reports success for it.
std::size_t OlmMachine::restore_from_backup(PkDecryption& backup_key, const json& backup) {
  std::size_t imported = 0;
  const json rooms = backup.value("rooms", json::object());
  for (const auto& [room_id, room] : rooms.items()) {
    const json sessions = room.value("sessions", json::object());
    for (const auto& [session_id, entry] : sessions.items()) {
      auto session = decrypt_backup_session(backup_key, entry.value("session_data", json::object()));
      if (!session) {
        LOG_WARN("crypto: a backed-up room key could not be opened: {}", session.error().message());
        continue;
      }
      (*session)["session_id"] = session_id;
      if (import_room_key(*session, room_id)) {
        // Has to come after the import, which clears this mark when it stores a key. It keeps a
        // restored key from being uploaded straight back.
        backed_up_.insert(inbound_key_id(room_id, json_read::text_at(*session, "sender_key"), session_id));
        ++imported;
      }
    }
  }
  return imported;
}

}  // namespace brelk::matrix::crypto

namespace brelk::matrix::crypto {

// Writes the state as one JSON text. pickle_key goes to the account, Olm and Megolm pickles, while
// the fields around them are plain JSON. in_flight_ and queried_users_ are not stored, so ids
// handed out earlier mean nothing after a restore. A change to the layout has to be made in
// unpickle as well, and "v" is there to tell layouts apart.
Result<std::string> OlmMachine::pickle(std::span<const std::uint8_t> pickle_key) const {
  auto account = account_.pickle(pickle_key);
  if (!account) {
    return fail(account.error());
  }
  json state = {{"v", 1},
                {"user_id", user_id_},
                {"device_id", device_id_},
                {"account", *account},
                {"device_keys_uploaded", device_keys_uploaded_},
                {"uploaded_one_time_keys", uploaded_one_time_keys_},
                {"one_time_key_count_known", one_time_key_count_known_},
                {"request_counter", request_counter_},
                {"tracked", tracked_users_},
                {"outdated", outdated_users_},
                {"withheld", json::object()},
                {"backed_up", backed_up_}};
  json devices = json::object();
  for (const auto& [user, by_device] : devices_) {
    devices[user] = json::object();
    for (const auto& [device_id, keys] : by_device) {
      // The device's original signed JSON is stored, not the parsed fields, so unpickle can verify
      // the signatures again.
      devices[user][device_id] = keys.raw;
    }
  }
  state["devices"] = devices;
  json sessions = json::object();
  for (const auto& [curve, list] : olm_sessions_) {
    for (const auto& session : list) {
      auto pickled = session.pickle(pickle_key);
      if (!pickled) {
        return fail(pickled.error());
      }
      // The array keeps the order of the list, so the newest session is still last after loading
      // and session_for picks the same one.
      sessions[curve].push_back(*pickled);
    }
  }
  state["olm_sessions"] = sessions;
  json inbound = json::array();
  for (const auto& [id, key] : inbound_keys_) {
    auto pickled = key.session.pickle(pickle_key);
    if (!pickled) {
      return fail(pickled.error());
    }
    json used = json::object();
    for (const auto& [index, event_id] : key.used_indexes) {
      // JSON object keys are strings, so the message index is written in decimal: 7 becomes "7".
      used[std::to_string(index)] = event_id;
    }
    inbound.push_back({{"room_id", key.room_id},
                       {"sender_key", key.sender_key},
                       {"sender_ed25519", key.sender_ed25519},
                       {"forwarded", key.forwarded},
                       {"pickle", *pickled},
                       {"used_indexes", used}});
  }
  state["inbound"] = inbound;
  for (const auto& [id, withheld] : withheld_) {
    state["withheld"][id] = withheld.code;
  }
  json outbound = json::object();
  for (const auto& [room_id, session] : outbound_) {
    auto pickled = session.session.pickle(pickle_key);
    if (!pickled) {
      return fail(pickled.error());
    }
    outbound[room_id] = {{"pickle", *pickled},
                         {"created_ms", session.created_ms},
                         {"messages", session.messages},
                         {"rotation_period_ms", session.settings.rotation_period_ms},
                         {"rotation_period_msgs", session.settings.rotation_period_msgs},
                         {"shared_with", session.shared_with},
                         {"withheld_from", session.withheld_from}};
  }
  state["outbound"] = outbound;
  return state.dump();
}

// Rebuilds a machine from pickle's text. Fields are read with at(), which throws if one is
// missing, and the handler at the end turns JSON errors into a failed Result. The machine is
// returned only when everything has been read, so a half-filled one never gets out.
Result<std::unique_ptr<OlmMachine>> OlmMachine::unpickle(std::span<const std::uint8_t> pickle_key,
                                                         std::string_view pickled) {
  json state = json::parse(pickled, nullptr, false);
  // A missing "v" reads as 0 and is refused like any version other than 1.
  if (!state.is_object() || state.value("v", 0) != 1) {
    return fail("crypto store: unreadable state");
  }
  try {
    auto account = OlmAccountKeys::unpickle(pickle_key, state.at("account").get<std::string>());
    if (!account) {
      return fail(account.error().context("crypto store"));
    }
    std::unique_ptr<OlmMachine> machine(new OlmMachine(state.at("user_id").get<std::string>(),
                                                       state.at("device_id").get<std::string>(),
                                                       std::move(*account)));
    machine->device_keys_uploaded_ = state.at("device_keys_uploaded").get<bool>();
    machine->uploaded_one_time_keys_ = state.at("uploaded_one_time_keys").get<std::uint64_t>();
    machine->one_time_key_count_known_ = state.at("one_time_key_count_known").get<bool>();
    machine->request_counter_ = state.at("request_counter").get<std::uint64_t>();
    // These assignments must follow the constructor, which marks the own user as outdated; the
    // stored sets replace that, so a restart does not by itself cause a query.
    machine->tracked_users_ = state.at("tracked").get<std::set<std::string>>();
    machine->outdated_users_ = state.at("outdated").get<std::set<std::string>>();
    machine->backed_up_ = state.at("backed_up").get<std::set<std::string>>();
    for (const auto& [user, by_device] : state.at("devices").items()) {
      auto& known = machine->devices_[user];
      for (const auto& [device_id, raw] : by_device.items()) {
        // Devices that no longer verify are dropped and can be fetched again with a key query.
        // Account, Olm and Megolm pickles cannot be replaced that way, so a failure in one of
        // those fails the whole load.
        if (auto keys = verify_device_keys(raw, user, device_id)) {
          known.emplace(device_id, std::move(*keys));
        }
      }
    }
    for (const auto& [curve, list] : state.at("olm_sessions").items()) {
      for (const auto& session_pickle : list) {
        auto session = OlmSessionChannel::unpickle(pickle_key, session_pickle.get<std::string>());
        if (!session) {
          return fail(session.error().context("crypto store"));
        }
        machine->olm_sessions_[curve].push_back(std::move(*session));
      }
    }
    for (const auto& entry : state.at("inbound")) {
      auto session = MegolmInbound::unpickle(pickle_key, entry.at("pickle").get<std::string>());
      if (!session) {
        return fail(session.error().context("crypto store"));
      }
      InboundRoomKey key{std::move(*session),
                         entry.at("room_id").get<std::string>(),
                         entry.at("sender_key").get<std::string>(),
                         entry.at("sender_ed25519").get<std::string>(),
                         entry.at("forwarded").get<bool>(),
                         {}};
      for (const auto& [index, event_id] : entry.at("used_indexes").items()) {
        key.used_indexes.emplace(static_cast<std::uint32_t>(std::stoul(index)), event_id.get<std::string>());
      }
      // The id is computed again from the stored fields and is not itself part of the entry. It
      // must be built before key is moved into the map.
      std::string id = machine->inbound_key_id(key.room_id, key.sender_key, key.session.id());
      machine->inbound_keys_.insert_or_assign(id, std::move(key));
    }
    for (const auto& [id, code] : state.at("withheld").items()) {
      machine->withheld_[id] = {code.get<std::string>()};
    }
    for (const auto& [room_id, entry] : state.at("outbound").items()) {
      auto session = MegolmOutbound::unpickle(pickle_key, entry.at("pickle").get<std::string>());
      if (!session) {
        return fail(session.error().context("crypto store"));
      }
      OutboundRoomSession outbound{
          std::move(*session),
          entry.at("created_ms").get<std::uint64_t>(),
          entry.at("messages").get<std::uint64_t>(),
          {entry.at("rotation_period_ms").get<std::uint64_t>(),
           entry.at("rotation_period_msgs").get<std::uint64_t>()},
          entry.at("shared_with").get<std::set<std::pair<std::string, std::string>>>(),
          entry.at("withheld_from").get<std::set<std::pair<std::string, std::string>>>()};
      machine->outbound_.insert_or_assign(room_id, std::move(outbound));
    }
    return machine;
  } catch (const json::exception& error) {
    return fail(std::string("crypto store: unreadable state: ") + error.what());
  }
}

}  // namespace brelk::matrix::crypto
