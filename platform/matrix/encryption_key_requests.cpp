// Room keys shared between the devices of one account: a device that missed a key asks the others, and
// only a device this one trusts as the account's own gets an answer or is listened to.

#include <algorithm>

#include "base/text/json_read.h"
#include "base/log/log.h"
#include "base/log/log.h"
#include "platform/matrix/encryption.h"

namespace brelk::matrix {
namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::crypto::machine";
constexpr std::string_view kKeyRequest = "m.room_key_request";
constexpr std::string_view kForwardedKey = "m.forwarded_room_key";

// Builds the index into key_requests_, so asking for a key and taking the answer must both go
// through it. Room "!r:hs" with session "abc" gives "!r:hs|abc".
std::string request_key(const std::string& room_id, const std::string& session_id) {
  return room_id + "|" + session_id;
}

}  // namespace

// The entry made in key_requests_ does two jobs: it spaces out repeated asks, and it is what lets
// take_forwarded_key accept an answer. It therefore stays when no other device is known or the
// send fails, and goes once the key was imported.
Task<void> Encryption::request_room_key(std::string room_id, json content) {
  const std::string session_id = json_read::text_at(content, "session_id");
  if (session_id.empty())
    co_return;
  {
    // Every event of a session would ask again; once a minute is enough.
    std::lock_guard lock(mutex_);
    // An existing entry is left as it is, so the content of the first ask is the one
    // repeat_key_requests sends again.
    auto [last, first_ask] =
        key_requests_.try_emplace(request_key(room_id, session_id), KeyRequest{now_ms(), room_id, content});
    // A new entry already carries the current time, so without first_ask the very first ask would
    // hold itself back. Zero is the mark repeat_key_requests sets to skip the wait. After an ask
    // at 100'000, one at 130'000 returns here and one at 160'000 goes out, because 60'000 is no
    // longer below the limit.
    if (!first_ask && last->second.asked_ms != 0 && now_ms() - last->second.asked_ms < 60'000)
      co_return;
    last->second.asked_ms = now_ms();
  }
  json messages = json::object();
  {
    auto guard = co_await machine_.lock();
    for (const crypto::DeviceKeys* device : (*guard)->devices_of(user_id_)) {
      if (device->device_id == device_id_)
        continue;
      messages[user_id_][device->device_id] = {{"action", "request"},
                                               {"body",
                                                {{"algorithm", crypto::kMegolmAlgorithm},
                                                 {"room_id", room_id},
                                                 {"sender_key", json_read::text_at(content, "sender_key")},
                                                 {"session_id", session_id}}},
                                               {"request_id", client_.new_transaction_id()},
                                               {"requesting_device_id", device_id_}};
    }
  }
  if (messages.empty())
    co_return;
  ApiRequest request =
      client_request("PUT", {"sendToDevice", std::string(kKeyRequest), client_.new_transaction_id()},
                     json{{"messages", std::move(messages)}});
  if (auto sent = co_await client_.call(std::move(request)); !sent)
    LOG_WARN("crypto: could not ask the other devices for a room key: {}", sent.error().chain_text());
}

// The entries are copied under mutex_ and asked for afterwards, since request_room_key needs
// mutex_ itself and writes to the map this loop walks. The moves at the end empty the copies, not
// the map.
Task<void> Encryption::repeat_key_requests() {
  std::vector<KeyRequest> pending;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, request] : key_requests_) {
      request.asked_ms = 0;
      pending.push_back(request);
    }
  }
  for (auto& request : pending)
    co_await request_room_key(std::move(request.room_id), std::move(request.content));
}

Task<void> Encryption::answer_key_request(crypto::ToDeviceEvent event) {
  const std::string requester = json_read::text_at(event.content, "requesting_device_id");
  // Keys go only to this account's own devices, and only to those it has verified.
  if (json_read::text_at(event.content, "action") != "request" || event.sender != user_id_ ||
      requester.empty() || requester == device_id_) {
    co_return;
  }
  const json body = event.content.value("body", json::object());
  const std::string room_id = json_read::text_at(body, "room_id");
  const std::string session_id = json_read::text_at(body, "session_id");
  auto verified = co_await device_is_verified(user_id_, requester);
  // A check that failed counts the same as a device that is not verified.
  if (!verified || !*verified) {
    LOG_WARN("crypto: room key request of unverified device {} refused", requester);
    co_return;
  }
  auto guard = co_await machine_.lock();
  crypto::OlmMachine& machine = **guard;
  // Stays null unless an exported session matches both ids, in which case the requester simply
  // gets no answer.
  json forwarded;
  for (json& exported : machine.export_room_keys()) {
    if (json_read::text_at(exported, "room_id") == room_id &&
        json_read::text_at(exported, "session_id") == session_id)
      forwarded = std::move(exported);
  }
  if (forwarded.is_null())
    co_return;
  // An export nests the claimed key while a forwarded key carries it flat: {"sender_claimed_keys":
  // {"ed25519": "K"}} becomes {"sender_claimed_ed25519_key": "K"}. take_forwarded_key turns it
  // back before importing.
  forwarded["sender_claimed_ed25519_key"] =
      json_read::text_at(forwarded.value("sender_claimed_keys", json::object()), "ed25519");
  forwarded.erase("sender_claimed_keys");
  if (machine.device(user_id_, requester) == nullptr) {
    machine.refresh_users({user_id_});
    (void)co_await flush(machine);
  }
  if (auto claim = machine.missing_sessions_request({user_id_})) {
    if (auto claimed = co_await send_request(machine, *claim); !claimed)
      LOG_WARN("crypto: {}", claimed.error().chain_text());
  }
  // Looked up only now, because the refresh above can be what makes the device known to the
  // machine.
  const crypto::DeviceKeys* target = machine.device(user_id_, requester);
  if (target == nullptr)
    co_return;
  auto request = machine.encrypt_to_devices({target}, std::string(kForwardedKey), forwarded);
  if (!request) {
    LOG_WARN("crypto: could not forward a room key: {}", request.error().message());
    co_return;
  }
  // Encrypting moves the Olm session forward, so the new state is written before the message
  // leaves. A restart from the older state could use the same message key twice.
  if (auto saved = save(machine); !saved)
    LOG_WARN("crypto: {}", saved.error().chain_text());
  if (auto sent = co_await send_request(machine, *request); !sent)
    LOG_WARN("crypto: could not forward a room key: {}", sent.error().chain_text());
}

Task<void> Encryption::take_forwarded_key(crypto::ToDeviceEvent event) {
  const std::string room_id = json_read::text_at(event.content, "room_id");
  const std::string session_id = json_read::text_at(event.content, "session_id");
  if (!event.encrypted || event.sender != user_id_)
    co_return;
  {
    // A key nobody asked for is not taken, even from our own devices.
    std::lock_guard lock(mutex_);
    if (!key_requests_.contains(request_key(room_id, session_id)))
      co_return;
  }
  std::string from_device;
  {
    auto guard = co_await machine_.lock();
    for (const crypto::DeviceKeys* device : (*guard)->devices_of(user_id_)) {
      // Both identity keys must belong to one device of the account. The event's sender names only
      // the user, so the device id found here is what the verification check rests on.
      if (device->ed25519 == event.sender_ed25519 && device->curve25519 == event.sender_curve25519)
        from_device = device->device_id;
    }
  }
  if (from_device.empty())
    co_return;
  auto verified = co_await device_is_verified(user_id_, from_device);
  // A refusal leaves the entry in key_requests_, so an answer from another device can still be
  // taken.
  if (!verified || !*verified) {
    LOG_WARN("crypto: room key forwarded by unverified device {} refused", from_device);
    co_return;
  }
  const json exported = {{"algorithm", json_read::text_at(event.content, "algorithm")},
                         {"session_id", session_id},
                         {"session_key", json_read::text_at(event.content, "session_key")},
                         {"sender_key", json_read::text_at(event.content, "sender_key")},
                         {"sender_claimed_keys",
                          {{"ed25519", json_read::text_at(event.content, "sender_claimed_ed25519_key")}}}};
  auto guard = co_await machine_.lock();
  if (auto imported = (*guard)->import_room_key(exported, room_id); !imported) {
    LOG_WARN("crypto: forwarded room key refused: {}", imported.error().message());
    co_return;
  }
  if (auto saved = save(**guard); !saved)
    LOG_WARN("crypto: {}", saved.error().chain_text());
  {
    // mutex_ is taken here while the machine lock is held. The other methods above let go of
    // mutex_ before they wait for machine_, and that order has to stay or two tasks could block
    // each other. Erasing the entry ends the repeated asks and makes further copies of this key
    // unrequested.
    std::lock_guard lock(mutex_);
    key_requests_.erase(request_key(room_id, session_id));
  }
  (void)announce_room_keys(**guard);
}

}  // namespace brelk::matrix
