/*
 * Serves the key side of a Matrix test homeserver: device and one-time keys, cross-signing,
 * signature uploads, device-list changes and room key backups. dispatch_keys matches method and
 * path and hands over to a handler, which reads the request from call_, the caller's identity from
 * session_ and keeps its state in w_.keys_. Handlers that alter public keys stamp the owner's
 * changed_position with a fresh stream position, and device_list_changes later compares those
 * stamps with a requested span. One-time keys need the device keys first, and self-signing and
 * user-signing keys need a master key, because each is verified against the earlier one.
 */
#include <algorithm>

#include "platform/matrix/crypto/cross_signing.h"
#include "platform/matrix/crypto/signed_json.h"
#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

namespace crypto = matrix::crypto;

// The one algorithm backup_version_create accepts; later updates must repeat the algorithm stored
// with the version.
constexpr std::string_view kBackupAlgorithm = "m.megolm_backup.v1.curve25519-aes-sha2";

// Reads a string member without throwing: a non-object, a missing member and a non-string all give
// "". Callers rely on this to treat malformed input like absent input, so an empty string sent by
// a client also counts as missing.
std::string str(const json& value, const char* key) {
  if (!value.is_object())
    return {};
  auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Reply invalid(std::string_view message) {
  return error_reply(400, "M_INVALID_PARAM", message);
}

// The device's Ed25519 key from its signed device keys, or "" when it has none.
std::string device_ed25519(const json& device_keys, const std::string& device_id) {
  // The outer value() call throws unless device_keys is an object, so callers check that first. An
  // inner "keys" of the wrong type is harmless, since str turns it into "".
  return str(device_keys.value("keys", json::object()), ("ed25519:" + device_id).c_str());
}

// The object without its signatures, to compare what was signed.
json unsigned_part(json object) {
  // The parameter is a copy, so erasing here leaves the caller's object intact. "unsigned" goes
  // too because it lies outside what a signature covers.
  object.erase("signatures");
  object.erase("unsigned");
  return object;
}

// Copies one signer's signatures into target, overwriting an equal key id and keeping the others.
// The source must already hold an object under signatures and signer: it is const, so operator[]
// cannot create a missing entry.
void merge_signatures(json& target, const json& source, const std::string& signer) {
  for (const auto& [key_id, signature] : source["signatures"][signer].items())
    target["signatures"][signer][key_id] = signature;
}

// Whether `uploaded` carries a signature `stored` lacks.
bool gains_signatures(const json& stored, const json& uploaded) {
  // Only signer and key id are compared, not the signature text. If stored has alice with
  // ed25519:A and the upload has alice with ed25519:A and ed25519:B, the second id makes this
  // true; ed25519:A alone gives false.
  const json signatures = uploaded.value("signatures", json::object());
  if (!signatures.is_object())
    return false;
  for (const auto& [signer, by_key] : signatures.items()) {
    if (!by_key.is_object())
      continue;
    for (const auto& [key_id, ignored] : by_key.items()) {
      const json known = stored.value("signatures", json::object()).value(signer, json::object());
      if (!known.is_object() || !known.contains(key_id))
        return true;
    }
  }
  return false;
}

// An uploaded one-time or fallback key: it must be an object signed by the uploading device.
std::optional<std::string> check_signed_key(const std::string& key_id, const json& key,
                                            const std::string& user_id, const std::string& device_id,
                                            const std::string& ed25519) {
  // Returns the message for the client, or nullopt when the key is acceptable. The prefix includes
  // the colon, so what algorithm_of later cuts off is exactly "signed_curve25519".
  if (!key_id.starts_with("signed_curve25519:"))
    return "Only signed_curve25519 keys are accepted: " + key_id;
  if (!key.is_object() || !key.contains("key") || !key["key"].is_string())
    return "Malformed key " + key_id;
  // The signature must sit under the uploader's user id and device key id, and ed25519 must be
  // that device's identity key. The caller makes sure it is not empty before it gets here.
  if (!crypto::verify_json_signature(key, user_id, "ed25519:" + device_id, ed25519))
    return "Key " + key_id + " is not signed by this device";
  return std::nullopt;
}

// Decides whether an uploaded session replaces the stored one. Verified beats unverified, then the
// lower first_message_index wins, then the lower forwarded_count. A verified session at index 9
// replaces an unverified one at index 2; with equal verification, index 3 replaces index 5. A full
// tie returns false, so the stored copy stays.
bool better_backup_session(const json& candidate, const json& existing) {
  const bool candidate_verified = candidate.value("is_verified", false);
  const bool existing_verified = existing.value("is_verified", false);
  if (candidate_verified != existing_verified)
    return candidate_verified;
  const auto candidate_index = candidate.value("first_message_index", std::int64_t{0});
  const auto existing_index = existing.value("first_message_index", std::int64_t{0});
  if (candidate_index != existing_index)
    return candidate_index < existing_index;
  return candidate.value("forwarded_count", std::int64_t{0}) <
         existing.value("forwarded_count", std::int64_t{0});
}

// Checks presence and type of each field before a session is stored. better_backup_session depends
// on this, because json::value throws when a member exists with an incompatible type. Integers
// pass and fractional numbers do not.
bool valid_backup_session(const json& session) {
  return session.is_object() && session.contains("first_message_index") &&
         session["first_message_index"].is_number_integer() && session.contains("forwarded_count") &&
         session["forwarded_count"].is_number_integer() && session.contains("is_verified") &&
         session["is_verified"].is_boolean() && session.contains("session_data") &&
         session["session_data"].is_object();
}

// Cuts a key id at its first colon, so "signed_curve25519:AAAB" gives "signed_curve25519". Without
// a colon find returns npos and the whole id comes back.
std::string algorithm_of(const std::string& key_id) {
  return key_id.substr(0, key_id.find(':'));
}

json one_time_key_counts(const DeviceKeyState& device) {
  // Starting from an explicit zero means an exhausted pool is still reported as 0, rather than
  // leaving the algorithm out of the answer.
  json counts = {{"signed_curve25519", 0}};
  for (const auto& [key_id, key] : device.one_time)
    counts[algorithm_of(key_id)] = counts.value(algorithm_of(key_id), 0) + 1;
  return counts;
}

// Walks from the newest version backwards and skips deleted ones, so deleting version 3 makes
// version 2 current again if it is still live. The pointer refers into the vector and is
// invalidated when an append reallocates it.
KeyBackup* current_backup(std::vector<KeyBackup>& versions) {
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    if (!it->deleted)
      return &*it;
  }
  return nullptr;
}

// A deleted version is treated like one that does not exist, which is why the handlers answer 404
// for both. The pointer has the same lifetime limit as the one from current_backup.
KeyBackup* find_backup(std::vector<KeyBackup>& versions, const std::string& version) {
  auto found = std::ranges::find_if(versions, [&](const KeyBackup& b) { return b.version == version; });
  return found == versions.end() || found->deleted ? nullptr : &*found;
}

json describe_backup(const KeyBackup& backup) {
  // The count is summed over the rooms on each call instead of being stored, so it cannot drift
  // from the sessions. Two rooms with 3 and 4 sessions give 7.
  std::size_t count = 0;
  for (const auto& [room, sessions] : backup.sessions)
    count += sessions.size();
  return json{{"algorithm", backup.algorithm},
              {"auth_data", backup.auth_data},
              {"version", backup.version},
              {"count", count},
              {"etag", std::to_string(backup.etag)}};
}

}  // namespace

// Returns nullopt when no route here matches, which leaves the request to the caller. A known path
// with an unsupported method also ends that way, except below room_keys/keys, where backup_keys
// answers 405 itself.
std::optional<Reply> Handlers::dispatch_keys(const std::string& m, const std::vector<std::string>& path) {
  auto is = [&](std::initializer_list<std::string_view> pattern) {
    // The size comparison must come first: std::equal gets no end for path and would read past it
    // if path were shorter than the pattern.
    return path.size() == pattern.size() && std::equal(pattern.begin(), pattern.end(), path.begin());
  };
  if (m == "POST" && is({"keys", "upload"}))
    return keys_upload();
  if (m == "POST" && is({"keys", "query"}))
    return keys_query();
  if (m == "POST" && is({"keys", "claim"}))
    return keys_claim();
  if (m == "GET" && is({"keys", "changes"}))
    return keys_changes();
  if (m == "POST" && is({"keys", "device_signing", "upload"}))
    return device_signing_upload();
  if (m == "POST" && is({"keys", "signatures", "upload"}))
    return signatures_upload();
  if (!path.empty() && path[0] == "room_keys") {
    if (path.size() == 2 && path[1] == "version") {
      if (m == "POST")
        return backup_version_create();
      if (m == "GET")
        return backup_version_get(std::nullopt);
    }
    if (path.size() == 3 && path[1] == "version") {
      if (m == "GET")
        return backup_version_get(path[2]);
      if (m == "PUT")
        return backup_version_update(path[2]);
      if (m == "DELETE")
        return backup_version_delete(path[2]);
    }
    // Two segments address the whole backup, three a single room and four a single session.
    // backup_keys works out the scope from the length, so this range check is also its
    // precondition.
    if (path.size() >= 2 && path.size() <= 4 && path[1] == "keys")
      return backup_keys(m, path);
  }
  return std::nullopt;
}

// Handles device keys before one-time and fallback keys, since the latter are verified with the
// device's Ed25519 key. A single request may therefore bring both.
Reply Handlers::keys_upload() {
  const std::string& user_id = session_.user_id;
  const std::string& device_id = session_.device_id;
  UserKeyState& user = w_.keys_.users[user_id];
  // operator[] creates the device entry on first contact, with no device keys in it yet. Readers
  // such as keys_query therefore test that device_keys is an object before using it.
  DeviceKeyState& device = user.devices[device_id];
  const json& body = call_.body;

  // The identity key already on record, or "" for a new device. It serves to refuse a changed
  // identity below and to verify one-time keys in requests that carry no device_keys.
  std::string ed25519 = device.device_keys.is_object() ? device_ed25519(device.device_keys, device_id) : "";
  if (body.contains("device_keys")) {
    const json& keys = body["device_keys"];
    // Because str yields "" for a non-object, this comparison also turns away a device_keys value
    // of the wrong shape before device_ed25519 would throw on it.
    if (str(keys, "user_id") != user_id || str(keys, "device_id") != device_id)
      return invalid("User ID or device ID does not match the access token");
    const std::string uploaded = device_ed25519(keys, device_id);
    if (uploaded.empty() ||
        str(keys.value("keys", json::object()), ("curve25519:" + device_id).c_str()).empty())
      return invalid("Device keys need an Ed25519 and a Curve25519 key of this device");
    // The object is self-signed: it is checked with the Ed25519 key it contains, which proves that
    // the uploader holds the matching private key.
    if (!crypto::verify_json_signature(keys, user_id, "ed25519:" + device_id, uploaded))
      return invalid("Device keys are not signed by the device");
    // The first accepted Ed25519 key stays bound to the device id. A different one is refused,
    // even though it is properly self-signed.
    if (!ed25519.empty() && ed25519 != uploaded)
      return invalid("This device already has other identity keys");
    // Compares content without signatures, so an identical re-upload changes nothing and causes no
    // device-list update. Differing content replaces the stored object as a whole, signatures
    // included; the branch below merges instead.
    if (device.device_keys.is_null() || unsigned_part(device.device_keys) != unsigned_part(keys)) {
      device.device_keys = keys;
      user.changed_position = w_.next_position();
    } else if (gains_signatures(device.device_keys, keys)) {
      // The same keys again with more signatures, as a client sends them when it sets up cross-signing
      // while its first upload is on the way: whichever arrives last, no signature is lost.
      for (const auto& [signer, by_key] : keys["signatures"].items()) {
        // A signer whose entry is not an object is passed over, matching what gains_signatures
        // ignores.
        if (by_key.is_object())
          merge_signatures(device.device_keys, keys, signer);
      }
      user.changed_position = w_.next_position();
    }
    // Makes the key just accepted available to the loop below, so one-time keys in the same
    // request can be verified.
    ed25519 = uploaded;
  }

  for (const char* field : {"one_time_keys", "fallback_keys"}) {
    const json keys = body.value(field, json::object());
    if (!keys.is_object())
      return invalid(std::string(field) + " must be an object");
    // An absent field becomes an empty object and passes, so a body without keys simply reports
    // the current counts. The identity key is demanded only when there is something to verify.
    if (!keys.empty() && ed25519.empty())
      return invalid("Upload the device keys before one-time keys");
    for (const auto& [key_id, key] : keys.items()) {
      if (auto problem = check_signed_key(key_id, key, user_id, device_id, ed25519))
        return invalid(*problem);
      if (field == std::string_view("one_time_keys")) {
        // Repeating an upload with the same id and content is accepted, so a client may retry. The
        // same id with other content is refused, because it would silently swap a key the client
        // believes it published.
        auto known = device.one_time.find(key_id);
        if (known != device.one_time.end() && known->second != key)
          return invalid("One-time key " + key_id + " already exists with other content");
        device.one_time[key_id] = key;
      } else {
        // The map is keyed by algorithm, so a new fallback key replaces the previous one of that
        // algorithm and starts out unused.
        device.fallback[algorithm_of(key_id)] = FallbackKey{key_id, key, false};
      }
    }
  }

  // Uploads with only one-time or fallback keys do not reach this call; they alter nothing that
  // device_list_changes reports.
  if (body.contains("device_keys"))
    w_.changed();
  return Reply{.body = json{{"one_time_key_counts", one_time_key_counts(device)}}};
}

Reply Handlers::keys_query() {
  const json wanted = call_.body.value("device_keys", json::object());
  if (!wanted.is_object())
    return invalid("device_keys must be an object");
  json device_keys = json::object();
  json master_keys = json::object();
  json self_signing_keys = json::object();
  json user_signing_keys = json::object();
  for (const auto& [user_id, devices] : wanted.items()) {
    json listed = json::object();
    auto user = w_.keys_.users.find(user_id);
    if (user != w_.keys_.users.end()) {
      for (const auto& [device_id, state] : user->second.devices) {
        // An empty list asks for all of the user's devices, and so does a value that is not an
        // array. A list such as ["A"] restricts the answer to device A.
        const bool asked = !devices.is_array() || devices.empty() ||
                           std::ranges::find(devices, json(device_id)) != devices.end();
        if (asked && state.device_keys.is_object()) {
          // This assignment copies the stored keys, so the display name added below goes into the
          // reply and not into the stored object.
          listed[device_id] = state.device_keys;
          // Like a real server: the device's name rides outside the signed keys.
          if (auto known = w_.users_.find(user_id); known != w_.users_.end()) {
            if (auto name = known->second.device_names.find(device_id);
                name != known->second.device_names.end())
              listed[device_id]["unsigned"]["device_display_name"] = name->second;
          }
        }
      }
      if (user->second.master_key)
        master_keys[user_id] = *user->second.master_key;
      if (user->second.self_signing_key)
        self_signing_keys[user_id] = *user->second.self_signing_key;
      // The user-signing key is private to its owner.
      if (user->second.user_signing_key && user_id == session_.user_id)
        user_signing_keys[user_id] = *user->second.user_signing_key;
    }
    // Written for unknown users too: they appear with an empty object, and "failures" stays empty.
    device_keys[user_id] = listed;
  }
  return Reply{.body = json{{"device_keys", device_keys},
                            {"master_keys", master_keys},
                            {"self_signing_keys", self_signing_keys},
                            {"user_signing_keys", user_signing_keys},
                            {"failures", json::object()}}};
}

Reply Handlers::keys_claim() {
  const json wanted = call_.body.value("one_time_keys", json::object());
  if (!wanted.is_object())
    return invalid("one_time_keys must be an object");
  json claimed = json::object();
  for (const auto& [user_id, devices] : wanted.items()) {
    auto user = w_.keys_.users.find(user_id);
    if (user == w_.keys_.users.end() || !devices.is_object())
      continue;
    for (const auto& [device_id, algorithm_value] : devices.items()) {
      auto device = user->second.devices.find(device_id);
      if (device == user->second.devices.end() || !algorithm_value.is_string())
        continue;
      const std::string algorithm = algorithm_value.get<std::string>();
      auto& pool = device->second.one_time;
      // The colon is part of the prefix, so a requested algorithm cannot match a longer name that
      // merely begins with it.
      auto key = std::ranges::find_if(
          pool, [&](const auto& entry) { return entry.first.starts_with(algorithm + ":"); });
      if (key != pool.end()) {
        // The key is copied into the reply before the erase, which invalidates the iterator.
        // Erasing it ensures that a one-time key is handed out once.
        claimed[user_id][device_id][key->first] = key->second;
        pool.erase(key);
        continue;
      }
      // With no one-time key left the fallback key stands in, and stays until replaced.
      if (auto fallback = device->second.fallback.find(algorithm);
          fallback != device->second.fallback.end()) {
        // Marks the key so that add_key_counts stops listing its algorithm as unused. That tells
        // the client to upload a new fallback key.
        fallback->second.used = true;
        claimed[user_id][device_id][fallback->second.key_id] = fallback->second.key;
      }
    }
  }
  return Reply{.body = json{{"one_time_keys", claimed}, {"failures", json::object()}}};
}

// Both ends of the span are required here. The tokens are parsed to stream positions and passed on
// to device_list_changes, which does the actual work.
Reply Handlers::keys_changes() {
  auto from = call_.query.find("from");
  auto to = call_.query.find("to");
  if (from == call_.query.end() || to == call_.query.end())
    return error_reply(400, "M_MISSING_PARAM", "from and to are required");
  auto from_position = parse_stream_token(from->second);
  auto to_position = parse_stream_token(to->second);
  if (!from_position || !to_position)
    return invalid("Invalid stream token");
  return Reply{.body = device_list_changes(session_.user_id, *from_position, *to_position)};
}

// Computes whose keys the user must fetch again and whose can be dropped. It scans the current
// member state of each room the user appears in, then combines the result with the users'
// changed_position stamps.
json Handlers::device_list_changes(const std::string& user_id, std::uint64_t from, std::uint64_t to) const {
  // The span includes from and excludes to: with from 5 and to 8, positions 5, 6 and 7 count.
  // Consecutive spans therefore neither miss a position nor report it twice.
  auto in_span = [&](std::uint64_t position) { return position >= from && position < to; };
  // A member who was never joined (a declined invite) never shared keys with anyone.
  auto was_joined = [](const Event& event) {
    const std::string now = str(event.data["content"], "membership");
    return (now == "leave" || now == "ban") &&
           str(event.data["unsigned"].value("prev_content", json::object()), "membership") == "join";
  };
  std::set<std::string> sharing;
  std::set<std::string> joined_in_span;
  std::set<std::string> gone_in_span;
  // The user is put in first, so changes to their own devices or cross-signing keys are reported
  // even if they share no room.
  sharing.insert(user_id);
  for (const auto& [room_id, room] : w_.rooms_) {
    auto own = room.state.find({"m.room.member", user_id});
    if (own == room.state.end())
      continue;
    // Room state holds indexes into the event list rather than events, so membership and position
    // are looked up there.
    const Event& own_event = w_.events_[own->second];
    const std::string own_membership = str(own_event.data["content"], "membership");
    for (const auto& [key, index] : room.state) {
      if (key.first != "m.room.member" || key.second == user_id)
        continue;
      const Event& event = w_.events_[index];
      const std::string membership = str(event.data["content"], "membership");
      if (own_membership == "join" && membership == "join") {
        sharing.insert(key.second);
        // Sharing is new if either side's join event lies in the span. When we join a room, our
        // own event's position brings in members who joined long before.
        if (in_span(event.position) || in_span(own_event.position))
          joined_in_span.insert(key.second);
      } else if (own_membership == "join" && in_span(event.position) && was_joined(event)) {
        gone_in_span.insert(key.second);  // they left
      } else if (membership == "join" && in_span(own_event.position) && was_joined(own_event)) {
        gone_in_span.insert(key.second);  // we left
      }
    }
  }
  // A user is listed if they share a room now and either their keys changed in the span or the
  // sharing is new. Changed keys of someone without a shared room are left out.
  json changed = json::array();
  for (const auto& other : sharing) {
    auto keys = w_.keys_.users.find(other);
    const bool keys_changed = keys != w_.keys_.users.end() && in_span(keys->second.changed_position);
    if (keys_changed || joined_in_span.contains(other))
      changed.push_back(other);
  }
  json left = json::array();
  for (const auto& other : gone_in_span) {
    // Leaving one room does not end sharing when another joined room remains. If Bob left room A
    // but is still with us in room B, he is in both sets and is not reported as left.
    if (!sharing.contains(other))
      left.push_back(other);
  }
  return json{{"changed", changed}, {"left", left}};
}

void Handlers::add_key_counts(json& sync_body) const {
  // Counts from an empty device provide the default, so a session that has uploaded nothing still
  // gets signed_curve25519 with 0. The lookups use find because this const method must not create
  // entries.
  json counts = one_time_key_counts(DeviceKeyState{});
  json unused_fallback = json::array();
  if (auto user = w_.keys_.users.find(session_.user_id); user != w_.keys_.users.end()) {
    if (auto device = user->second.devices.find(session_.device_id); device != user->second.devices.end()) {
      counts = one_time_key_counts(device->second);
      for (const auto& [algorithm, fallback] : device->second.fallback) {
        if (!fallback.used)
          unused_fallback.push_back(algorithm);
      }
    }
  }
  sync_body["device_one_time_keys_count"] = counts;
  sync_body["device_unused_fallback_key_types"] = unused_fallback;
}

// Returns nullopt once the password is accepted, otherwise the 401 reply the caller must send. The
// first call normally has no auth and receives a new session id; the client then repeats the
// request with that id and the password.
std::optional<Reply> Handlers::require_password_auth() {
  auto challenge = [&](const std::string& session, std::optional<std::string_view> problem) {
    json body = {{"flows", json::array({{{"stages", {"m.login.password"}}}})},
                 {"params", json::object()},
                 {"session", session}};
    if (problem) {
      body["errcode"] = "M_FORBIDDEN";
      body["error"] = *problem;
    }
    return Reply{.status = 401, .body = body};
  };
  const json auth = call_.body.value("auth", json::object());
  const std::string session = str(auth, "session");
  // A missing auth, an empty one or an unknown session id leads to a fresh session without an
  // error code, as this is the normal start of the exchange.
  if (!auth.is_object() || auth.empty() || !w_.uia_sessions_.contains(session)) {
    const std::string fresh = "uia" + std::to_string(++w_.counter_);
    w_.uia_sessions_[fresh] = json::object();
    return challenge(fresh, std::nullopt);
  }
  if (str(auth, "type") != "m.login.password")
    return challenge(session, "Unsupported authentication type");
  const json identifier = auth.value("identifier", json::object());
  // The name is taken from identifier.user or, failing that, from the top-level user field. A bare
  // name without "@" is completed by w_.user_id so it can be compared with the session's full id;
  // an empty name fails that comparison.
  std::string user = str(identifier, "user");
  if (user.empty())
    user = str(auth, "user");
  if (!user.empty() && !user.starts_with("@"))
    user = w_.user_id(user);
  // Naming another account fails even with that account's correct password, since the access
  // token's owner must confirm. The session survives a failure, so the client can try again with
  // the same id.
  if (user != session_.user_id || !w_.users_[session_.user_id].password.matches(str(auth, "password")))
    return challenge(session, "Invalid password");
  // A session is spent on success, so each protected request needs its own confirmation.
  w_.uia_sessions_.erase(session);
  return std::nullopt;
}

Reply Handlers::device_signing_upload() {
  const std::string& user_id = session_.user_id;
  UserKeyState& user = w_.keys_.users[user_id];
  // Setting up cross-signing for the first time needs no password unless the world says so; replacing
  // keys does.
  if (user.master_key || w_.first_cross_signing_needs_password_) {
    if (auto challenge = require_password_auth())
      return *challenge;
  }
  const json& body = call_.body;
  // Works on a copy of the stored master key, replaced by an uploaded one if present. Nothing in
  // user is modified until the checks are through, so a refused request leaves the old keys in
  // force.
  std::optional<json> master = user.master_key;
  if (body.contains("master_key")) {
    if (!crypto::cross_signing_public_key(body["master_key"], user_id, "master"))
      return invalid("The master key is not a master key of this user");
    master = body["master_key"];
  }
  if (!master)
    return invalid("No master key uploaded");
  // Dereferencing is sound because both sources passed this same check: an uploaded key just
  // above, a stored key when it was uploaded.
  const std::string master_public = *crypto::cross_signing_public_key(*master, user_id, "master");
  for (const char* usage : {"self_signing", "user_signing"}) {
    const std::string field = std::string(usage) + "_key";
    if (!body.contains(field))
      continue;
    if (!crypto::cross_signing_public_key(body[field], user_id, usage))
      return invalid("The " + std::string(usage) + " key is malformed or not this user's");
    // The signature is checked against the master key that will be in force after this request.
    // New subkeys may thus arrive together with their new master key, or later without one.
    if (!crypto::verify_json_signature(body[field], user_id, "ed25519:" + master_public, master_public))
      return error_reply(400, "M_INVALID_SIGNATURE",
                         "The " + std::string(usage) + " key is not signed by the master key");
  }
  // This must run before the uploaded subkeys are stored, or it would wipe them. Sending a new
  // master key alone leaves the user without self-signing and user-signing keys, while repeating
  // the same master key keeps them.
  if (body.contains("master_key") && master != user.master_key) {
    // A new master key voids the keys it did not sign.
    user.self_signing_key.reset();
    user.user_signing_key.reset();
  }
  user.master_key = master;
  if (body.contains("self_signing_key"))
    user.self_signing_key = body["self_signing_key"];
  if (body.contains("user_signing_key"))
    user.user_signing_key = body["user_signing_key"];
  user.changed_position = w_.next_position();
  w_.changed();
  return Reply{};
}

// Adds signatures to keys that are already stored. Each object is judged separately: a refused one
// is noted in failures and the loop goes on, so the reply is a success even if some entries were
// rejected.
Reply Handlers::signatures_upload() {
  const std::string& me = session_.user_id;
  UserKeyState& own = w_.keys_.users[me];
  json failures = json::object();
  auto refuse = [&](const std::string& user_id, const std::string& key_id, std::string_view message) {
    failures[user_id][key_id] = {{"errcode", "M_INVALID_SIGNATURE"}, {"error", message}};
  };
  const json body = call_.body;
  for (const auto& [user_id, objects] : body.items()) {
    if (!objects.is_object())
      continue;
    for (const auto& [key_id, signed_object] : objects.items()) {
      if (!signed_object.is_object() || !signed_object.contains("signatures") ||
          !signed_object["signatures"].contains(me)) {
        refuse(user_id, key_id, "No signature by the uploading user");
        continue;
      }
      auto target_user = w_.keys_.users.find(user_id);
      if (target_user == w_.keys_.users.end()) {
        refuse(user_id, key_id, "Unknown user");
        continue;
      }
      UserKeyState& target = target_user->second;
      // The branches below settle what is being signed and which key may sign it. A null stored
      // means there is no such target, and an empty signer_public means the uploader has no
      // suitable key; both are refused afterwards.
      json* stored = nullptr;
      std::string signer_key_id;
      std::string signer_public;
      if (user_id == me) {
        if (auto device = target.devices.find(key_id);
            device != target.devices.end() && device->second.device_keys.is_object()) {
          // Our own device, signed by our self-signing key.
          stored = &device->second.device_keys;
          if (own.self_signing_key) {
            // The stored key passed the same check in device_signing_upload, so the optional holds
            // a value. The same goes for the other dereferenced cross-signing keys here.
            signer_public = *crypto::cross_signing_public_key(*own.self_signing_key, me, "self_signing");
            signer_key_id = "ed25519:" + signer_public;
          }
        } else if (target.master_key &&
                   *crypto::cross_signing_public_key(*target.master_key, me, "master") == key_id) {
          // Our master key, signed by one of our devices.
          stored = &*target.master_key;
          for (const auto& [signing_key_id, ignored] : signed_object["signatures"][me].items()) {
            // Takes the device id from the signing key id: "ed25519:ABC" gives "ABC". If no
            // signature comes from a device with stored keys, signer_public stays empty and the
            // object is refused.
            const std::string device_id = signing_key_id.substr(signing_key_id.find(':') + 1);
            if (auto signer = own.devices.find(device_id);
                signer != own.devices.end() && signer->second.device_keys.is_object()) {
              signer_public = device_ed25519(signer->second.device_keys, device_id);
              signer_key_id = signing_key_id;
            }
          }
        }
      } else if (target.master_key &&
                 *crypto::cross_signing_public_key(*target.master_key, user_id, "master") == key_id) {
        // Another user's master key, signed by our user-signing key.
        stored = &*target.master_key;
        if (own.user_signing_key) {
          signer_public = *crypto::cross_signing_public_key(*own.user_signing_key, me, "user_signing");
          signer_key_id = "ed25519:" + signer_public;
        }
      }
      if (stored == nullptr) {
        refuse(user_id, key_id, "Nothing to sign under this key id");
        continue;
      }
      if (signer_public.empty()) {
        refuse(user_id, key_id, "No key of the uploading user may sign this");
        continue;
      }
      // An upload may add signatures but not alter what was signed, so the rest of the object must
      // equal the stored keys.
      if (unsigned_part(signed_object) != unsigned_part(*stored)) {
        refuse(user_id, key_id, "The signed object differs from the stored keys");
        continue;
      }
      if (!crypto::verify_json_signature(signed_object, me, signer_key_id, signer_public)) {
        refuse(user_id, key_id, "Invalid signature");
        continue;
      }
      // Keeps just the one signature that was verified. Others in the upload were not checked and
      // are not stored.
      json signature_only = {
          {"signatures", {{me, {{signer_key_id, signed_object["signatures"][me][signer_key_id]}}}}}};
      merge_signatures(*stored, signature_only, me);
      // Stamps the owner of the signed key, not the uploader, so users who share a room with that
      // owner learn of the change.
      target.changed_position = w_.next_position();
    }
  }
  w_.changed();
  return Reply{.body = json{{"failures", failures}}};
}

Reply Handlers::backup_version_create() {
  const json& body = call_.body;
  if (str(body, "algorithm") != kBackupAlgorithm)
    return invalid("Unsupported backup algorithm");
  // The contains test has to come first, because operator[] on a const object requires the member
  // to exist.
  if (!body.contains("auth_data") || str(body["auth_data"], "public_key").empty())
    return invalid("auth_data needs a public_key");
  auto& versions = w_.keys_.backups[session_.user_id];
  KeyBackup backup;
  // Deleted versions remain in the vector, so numbers are not reused: after creating 1 and 2 and
  // deleting 2, the next is 3.
  backup.version = std::to_string(versions.size() + 1);
  backup.algorithm = body["algorithm"];
  backup.auth_data = body["auth_data"];
  versions.push_back(backup);
  return Reply{.body = json{{"version", backup.version}}};
}

Reply Handlers::backup_version_get(const std::optional<std::string>& version) {
  auto& versions = w_.keys_.backups[session_.user_id];
  // Without a version this picks the newest live backup; with one it may return an older version,
  // as long as it is not deleted.
  KeyBackup* backup = version ? find_backup(versions, *version) : current_backup(versions);
  if (backup == nullptr)
    return error_reply(404, "M_NOT_FOUND", "Unknown backup version");
  return Reply{.body = describe_backup(*backup)};
}

Reply Handlers::backup_version_update(const std::string& version) {
  KeyBackup* backup = find_backup(w_.keys_.backups[session_.user_id], version);
  if (backup == nullptr)
    return error_reply(404, "M_NOT_FOUND", "Unknown backup version");
  const json& body = call_.body;
  // The version in the body is optional, but if present it has to agree with the path.
  if (call_.body.contains("version") && str(body, "version") != version)
    return invalid("The version in the body does not match the path");
  // A missing algorithm becomes null, which does not equal the stored name, so leaving it out is
  // refused as well.
  if (body.value("algorithm", json()) != backup->algorithm)
    return invalid("The algorithm of a backup cannot change");
  if (!body.contains("auth_data") || str(body["auth_data"], "public_key").empty())
    return invalid("auth_data needs a public_key");
  // Only auth_data is replaced; the stored sessions, the version number and the etag stay as they
  // are.
  backup->auth_data = body["auth_data"];
  return Reply{};
}

Reply Handlers::backup_version_delete(const std::string& version) {
  KeyBackup* backup = find_backup(w_.keys_.backups[session_.user_id], version);
  if (backup == nullptr)
    return error_reply(404, "M_NOT_FOUND", "Unknown backup version");
  // The entry is flagged instead of removed because version numbers are derived from the vector's
  // size. Its sessions are dropped at once, and current_backup falls back to an older live version
  // if there is one.
  backup->deleted = true;
  backup->sessions.clear();
  return Reply{};
}

// Reads, stores or deletes backed-up sessions for a whole backup, one room or one session,
// depending on the path length. The version always comes from the query; reading and deleting work
// on older live versions, storing does not.
Reply Handlers::backup_keys(const std::string& m, const std::vector<std::string>& path) {
  auto& versions = w_.keys_.backups[session_.user_id];
  auto version = call_.query.find("version");
  if (version == call_.query.end())
    return error_reply(400, "M_MISSING_PARAM", "version is required");
  // Both pointers refer to elements of the same vector, and nothing is appended in this handler.
  // The PUT branch can therefore tell whether the version is current by comparing addresses.
  KeyBackup* current = current_backup(versions);
  KeyBackup* backup = find_backup(versions, version->second);
  if (backup == nullptr)
    return error_reply(404, "M_NOT_FOUND", "Unknown backup version");
  const std::optional<std::string> room = path.size() >= 3 ? std::optional(path[2]) : std::nullopt;
  const std::optional<std::string> session = path.size() == 4 ? std::optional(path[3]) : std::nullopt;

  if (m == "GET") {
    if (session) {
      auto found_room = backup->sessions.find(*room);
      if (found_room == backup->sessions.end() || !found_room->second.contains(*session))
        return error_reply(404, "M_NOT_FOUND", "No room key found");
      return Reply{.body = found_room->second.at(*session)};
    }
    auto room_json = [](const std::map<std::string, json>& sessions) {
      json out = json::object();
      for (const auto& [id, data] : sessions)
        out[id] = data;
      return json{{"sessions", out}};
    };
    if (room) {
      // An unknown room yields an empty session list, whereas an unknown single session above is a
      // 404.
      auto found_room = backup->sessions.find(*room);
      return Reply{.body = found_room == backup->sessions.end() ? json{{"sessions", json::object()}}
                                                                : room_json(found_room->second)};
    }
    json rooms = json::object();
    for (const auto& [id, sessions] : backup->sessions)
      rooms[id] = room_json(sessions);
    return Reply{.body = json{{"rooms", rooms}}};
  }

  if (m == "PUT") {
    // Only the current version takes new keys.
    if (backup != current) {
      Reply reply = error_reply(403, "M_WRONG_ROOM_KEYS_VERSION", "Wrong backup version");
      reply.body["current_version"] = current ? current->version : "";
      return reply;
    }
    // The three request shapes are brought into the form of a whole-backup upload, so one
    // validation and one store loop serve them all. For a single session the body becomes
    // rooms[room].sessions[session].
    json rooms;
    if (session) {
      rooms[*room]["sessions"][*session] = call_.body;
    } else if (room) {
      rooms[*room] = call_.body;
    } else {
      rooms = call_.body.value("rooms", json::object());
    }
    if (!rooms.is_object())
      return error_reply(400, "M_BAD_JSON", "rooms must be an object");
    // Validates the complete upload before the second loop stores anything, so one malformed
    // session leaves the backup unchanged. It also guarantees the sessions object which that loop
    // reads without checking.
    for (const auto& [room_id, entry] : rooms.items()) {
      const json sessions = entry.is_object() ? entry.value("sessions", json()) : json();
      if (!sessions.is_object())
        return error_reply(400, "M_BAD_JSON", "sessions must be an object");
      for (const auto& [session_id, data] : sessions.items()) {
        if (!valid_backup_session(data))
          return error_reply(400, "M_BAD_JSON", "Malformed backed-up key " + session_id);
      }
    }
    bool changed = false;
    for (const auto& [room_id, entry] : rooms.items()) {
      for (const auto& [session_id, data] : entry["sessions"].items()) {
        auto& stored = backup->sessions[room_id];
        auto known = stored.find(session_id);
        // A session that loses the comparison is skipped without an error; the client sees from
        // the unchanged etag that nothing was stored.
        if (known == stored.end() || better_backup_session(data, known->second)) {
          stored[session_id] = data;
          changed = true;
        }
      }
    }
    // The etag goes up at most once per request, however many sessions were stored. Uploading 10
    // better sessions to a backup with etag 4 gives 5; uploading the same ones again leaves it at
    // 5.
    if (changed)
      ++backup->etag;
    return Reply{
        .body = json{{"etag", std::to_string(backup->etag)}, {"count", describe_backup(*backup)["count"]}}};
  }

  if (m == "DELETE") {
    if (session) {
      backup->sessions[*room].erase(*session);
    } else if (room) {
      backup->sessions.erase(*room);
    } else {
      backup->sessions.clear();
    }
    // Unlike PUT, a delete raises the etag even if it found nothing to remove.
    ++backup->etag;
    return Reply{
        .body = json{{"etag", std::to_string(backup->etag)}, {"count", describe_backup(*backup)["count"]}}};
  }
  return error_reply(405, "M_UNRECOGNIZED", "Method not allowed");
}

}  // namespace brelk::homeserver
