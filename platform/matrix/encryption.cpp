/*
 * Connects the encryption state machine of one device to the homeserver, the crypto store and the
 * sync loop. Sync data enters through receive_to_device, device_lists and one_time_key_counts,
 * which feed the machine and then flush the requests it wants sent. Outgoing events pass through
 * send_event, which shares the room key before encrypting, and incoming ones through decrypt,
 * which can look for a missing key. An async lock guards the machine and is held across network
 * calls, while the plain mutex guards the listeners and the room cache and is held only for short
 * steps without a suspension. Machine changes are saved to the store as they happen.
 */
#include "platform/matrix/encryption.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "platform/matrix/sync_context.h"

namespace brelk::matrix {
namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::crypto::machine";

// Returns copies rather than the machine's own pointers, so the result stays usable after the
// caller has given the machine lock back.
std::vector<crypto::DeviceKeys> copy_devices(const crypto::OlmMachine& machine, const std::string& user_id) {
  std::vector<crypto::DeviceKeys> devices;
  for (const crypto::DeviceKeys* keys : machine.devices_of(user_id))
    devices.push_back(*keys);
  return devices;
}

}  // namespace

// The ids are read through `machine` before it is moved into machine_. Members are initialised in
// the order the class declares them, so user_id_ and device_id_ have to stay declared ahead of
// machine_.
Encryption::Encryption(Client& client, store::CryptoStore& store, rt::Clock& clock, store::StateStore* state,
                       Machine machine)
    : client_(client),
      store_(store),
      clock_(clock),
      state_(state),
      user_id_(machine->user_id()),
      device_id_(machine->device_id()),
      machine_(std::move(machine)) {}

// Loads the stored machine, or creates one when the store is empty. It needs a signed-in client,
// because the session supplies the user and device the machine must belong to.
Result<std::unique_ptr<Encryption>> Encryption::open(Client& client, store::CryptoStore& store,
                                                     rt::Clock& clock, store::StateStore* state) {
  auto session = client.session();
  if (!session)
    return fail("encryption: not signed in");
  auto loaded = store.load();
  if (!loaded)
    return fail(loaded.error().context("encryption: reading the crypto store"));
  Machine machine;
  if (*loaded) {
    machine = std::move(**loaded);
    // A store of another account or device must never sign or decrypt for this one.
    if (machine->user_id() != session->user_id || machine->device_id() != session->device_id)
      return fail("encryption: the crypto store belongs to another device");
  } else {
    auto created = crypto::OlmMachine::create(session->user_id, session->device_id);
    if (!created)
      return fail(created.error());
    machine = std::move(*created);
    // Saved before anything can be uploaded, so the next start loads this same device identity
    // instead of creating another one.
    if (auto saved = store.save(*machine); !saved)
      return fail(saved.error().context("encryption: writing the crypto store"));
  }
  return std::unique_ptr<Encryption>(new Encryption(client, store, clock, state, std::move(machine)));
}

// There is one listener slot, so a second call replaces the first listener. It gets only the
// events that receive_to_device does not handle itself.
void Encryption::on_to_device(std::function<void(const crypto::ToDeviceEvent&)> listener) {
  std::lock_guard lock(mutex_);
  to_device_listener_ = std::move(listener);
}

void Encryption::on_room_keys(
    std::function<void(const std::vector<std::pair<std::string, std::string>>&)> listener) {
  std::lock_guard lock(mutex_);
  room_keys_listener_ = std::move(listener);
}

std::uint64_t Encryption::now_ms() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.system_now().time_since_epoch()).count());
}

Result<void> Encryption::save(const crypto::OlmMachine& machine) {
  if (auto saved = store_.save(machine); !saved)
    return fail(saved.error().context("encryption: writing the crypto store"));
  return {};
}

// Sends one request and reports the outcome back to the machine under the request's id. The
// machine is passed by reference and not locked here, so the caller must already hold the guard;
// the same goes for send_requests and flush.
Task<Result<void>> Encryption::send_request(crypto::OlmMachine& machine,
                                            const crypto::OutgoingRequest& request) {
  using Kind = crypto::OutgoingRequest::Kind;
  ApiRequest call;
  switch (request.kind) {
    case Kind::keys_upload:
      call = client_request("POST", {"keys", "upload"}, request.body);
      break;
    case Kind::keys_query:
      call = client_request("POST", {"keys", "query"}, request.body);
      break;
    case Kind::keys_claim:
      call = client_request("POST", {"keys", "claim"}, request.body);
      break;
    case Kind::to_device:
      call = client_request("PUT", {"sendToDevice", request.event_type, client_.new_transaction_id()},
                            request.body);
      break;
  }
  // Built before the call is moved away below. It picks the fourth and fifth path segments as a
  // label for errors, for example "keys/upload", and so relies on client_request putting three
  // segments in front.
  const std::string what = call.path[3] + "/" + call.path[4];
  auto response = co_await client_.call(std::move(call));
  if (!response) {
    machine.mark_request_failed(request.id);
    co_return fail(response.error().context("encryption: " + what));
  }
  auto taken = machine.mark_request_sent(request.id, *response);
  // Only a key query the machine accepted is announced. The update lists each user that was asked
  // about, including those whose answer held nothing new, so a reader can tell "asked, no change"
  // from "not asked".
  if (taken && request.kind == Kind::keys_query) {
    DeviceListUpdate update{.new_devices = machine.take_discovered_devices(), .queried = {}};
    if (auto asked = request.body.find("device_keys"); asked != request.body.end() && asked->is_object()) {
      for (const auto& [user_id, devices] : asked->items()) {
        update.queried.insert(user_id);
      }
    }
    device_updates_.send(std::make_shared<const DeviceListUpdate>(std::move(update)));
  }
  co_return taken;
}

// Sends in order and stops at the first failure. With three requests where the second fails at the
// server, the first stays marked as sent, send_request marks the second as failed, and the loop
// here marks the third, so none is left pending in the machine.
Task<Result<void>> Encryption::send_requests(crypto::OlmMachine& machine,
                                             std::vector<crypto::OutgoingRequest> requests) {
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto sent = co_await send_request(machine, requests[i]);
    if (!sent) {
      for (std::size_t rest = i + 1; rest < requests.size(); ++rest)
        machine.mark_request_failed(requests[rest].id);
      co_return sent;
    }
  }
  co_return Result<void>{};
}

Task<Result<void>> Encryption::flush(crypto::OlmMachine& machine) {
  // Each round answers what the previous one asked; a few rounds settle uploads and queries.
  for (int round = 0; round < 4; ++round) {
    auto requests = machine.outgoing_requests(now_ms());
    if (requests.empty())
      break;
    auto sent = co_await send_requests(machine, std::move(requests));
    // Saved even when sending failed, because requests sent before the failure have already
    // changed the machine. A failed save is reported ahead of a failed send.
    if (auto saved = save(machine); !saved)
      co_return saved;
    if (!sent)
      co_return sent;
  }
  co_return Result<void>{};
}

// Takes the new room keys out of the machine, so each batch is announced once, and returns whether
// there were any, even with no listener set. The listener is copied under the mutex and called
// after it is released, so it may itself call on_room_keys. The machine guard is still held by the
// caller at that point, so the listener must not block waiting for the machine.
bool Encryption::announce_room_keys(crypto::OlmMachine& machine) {
  auto keys = machine.take_new_room_keys();
  std::function<void(const std::vector<std::pair<std::string, std::string>>&)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = room_keys_listener_;
  }
  if (listener && !keys.empty())
    listener(keys);
  return !keys.empty();
}

Task<Result<void>> Encryption::upload_keys() {
  auto guard = co_await machine_.lock();
  co_return co_await flush(**guard);
}

// Works in two phases. Under the machine guard it learns unknown senders, decrypts and saves;
// after the guard is released it hands the resulting events to their handlers one at a time, in
// order of arrival from the machine.
Task<Result<void>> Encryption::receive_to_device(const json& events) {
  json copy = events;
  std::vector<crypto::ToDeviceEvent> passed_on;
  bool new_keys = false;
  {
    auto guard = co_await machine_.lock();
    crypto::OlmMachine& machine = **guard;
    // A device that just appeared may send before its keys reached us: learn them first, or its
    // messages could not be checked and would be lost.
    if (auto unknown = machine.unknown_to_device_senders(copy); !unknown.empty()) {
      machine.refresh_users(unknown);
      // A failed query is only logged: the events are still processed, since those from devices
      // already known do not depend on it.
      if (auto flushed = co_await flush(machine); !flushed)
        LOG_WARN("crypto: could not query the devices of new senders: {}", flushed.error().chain_text());
    }
    passed_on = machine.receive_sync_changes(copy, json::object(), json());
    // Saving comes before the handlers run, so nobody acts on a message whose effect on the
    // machine is not yet stored.
    if (auto saved = save(machine); !saved)
      co_return saved;
    new_keys = announce_room_keys(machine);
  }
  if (new_keys)
    co_await back_up_new_keys();
  std::function<void(const crypto::ToDeviceEvent&)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = to_device_listener_;
  }
  // Verification, key requests, forwarded keys and key bundles are handled here and never reach
  // the listener. Each event is moved into its handler, so it must not be used after its branch.
  for (auto& event : passed_on) {
    if (event.type.starts_with("m.key.verification.")) {
      co_await receive_verification(std::move(event));
    } else if (event.type == "m.room_key_request") {
      co_await answer_key_request(std::move(event));
    } else if (event.type == "m.forwarded_room_key") {
      co_await take_forwarded_key(std::move(event));
    } else if (event.type == kRoomKeyBundle) {
      co_await keep_room_key_bundle(std::move(event));
    } else if (listener) {
      listener(event);
    }
  }
  // Runs before this answer is stored: an invitation stored by an earlier one is still an invitation.
  co_await take_room_key_bundles();
  co_return Result<void>{};
}

Task<Result<void>> Encryption::device_lists(const json& changed, const json& left) {
  // Anything that is not an array becomes an empty one, so an absent field in the sync answer
  // reads as no change. The flush below then sends the key queries that follow from the lists.
  json lists = {{"changed", changed.is_array() ? changed : json::array()},
                {"left", left.is_array() ? left : json::array()}};
  auto guard = co_await machine_.lock();
  (*guard)->receive_sync_changes(json::array(), lists, json());
  co_return co_await flush(**guard);
}

// Passes the server's remaining key counts to the machine and flushes, so an upload the machine
// finds necessary goes out straight away.
Task<Result<void>> Encryption::one_time_key_counts(const json& counts) {
  json copy = counts;
  auto guard = co_await machine_.lock();
  (*guard)->receive_sync_changes(json::array(), json::object(), copy);
  co_return co_await flush(**guard);
}

Task<Result<void>> Encryption::room_encryption(const std::string& room_id, const json& content) {
  std::lock_guard lock(mutex_);
  // An entry without a value means the room was found to be unencrypted, and a later encryption
  // event overwrites it.
  auto& known = rooms_[room_id];
  // Encryption is never turned off again: a later event without an algorithm keeps the old settings.
  if (json_read::text_at(content, "algorithm").empty() && known)
    co_return Result<void>{};
  // A first event without an algorithm is still stored, as an object. For example, {} makes
  // room_settings fail on an unsupported algorithm, so send_event refuses instead of sending plain
  // text.
  known = content.is_object() ? content : json::object();
  co_return Result<void>{};
}

// Looks in three places in turn: the rooms_ cache, the local state store, then the server. What
// the last two find is cached. An empty optional means the room is not encrypted, while an error
// means that is unknown or the algorithm is unsupported, and callers must keep the two apart.
Task<Result<std::optional<crypto::RoomEncryptionSettings>>> Encryption::room_settings(std::string room_id) {
  std::optional<json> content;
  bool known = false;
  {
    // The block releases the mutex before the co_await further down. A std::mutex must be unlocked
    // by the thread that locked it, and a coroutine may resume on another.
    std::lock_guard lock(mutex_);
    if (auto found = rooms_.find(room_id); found != rooms_.end()) {
      known = true;
      content = found->second;
    }
  }
  if (!known && state_ != nullptr) {
    auto stored = state_->state_event(room_id, "m.room.encryption", "");
    // A store that fails or has no such event does not prove the room is unencrypted, so both
    // cases go on to ask the server.
    if (stored && *stored && (**stored).contains("content")) {
      known = true;
      content = (**stored)["content"];
      std::lock_guard lock(mutex_);
      rooms_.try_emplace(room_id, content);
    }
  }
  if (!known) {
    // Without the state at hand, ask; failing to learn it must not send anything in the clear.
    auto state = co_await client_.get_state(room_id, "m.room.encryption", "");
    if (!state)
      co_return fail(state.error().context("encryption: reading the room's encryption state"));
    content = *state;
    std::lock_guard lock(mutex_);
    rooms_.try_emplace(room_id, content);
  }
  if (!content)
    co_return std::optional<crypto::RoomEncryptionSettings>();
  if (json_read::text_at(*content, "algorithm") != crypto::kMegolmAlgorithm) {
    co_return fail("encryption: the room uses an unsupported algorithm \"" +
                   json_read::text_at(*content, "algorithm") + "\"");
  }
  crypto::RoomEncryptionSettings settings;
  // A value that is negative, fractional or a string is ignored and the default from
  // RoomEncryptionSettings stays; the same holds for the message count below.
  if (auto ms = content->find("rotation_period_ms"); ms != content->end() && ms->is_number_unsigned())
    settings.rotation_period_ms = ms->get<std::uint64_t>();
  if (auto msgs = content->find("rotation_period_msgs"); msgs != content->end() && msgs->is_number_unsigned())
    settings.rotation_period_msgs = msgs->get<std::uint64_t>();
  co_return std::optional(settings);
}

Task<Result<bool>> Encryption::room_is_encrypted(std::string room_id) {
  {
    std::lock_guard lock(mutex_);
    if (auto found = rooms_.find(room_id); found != rooms_.end())
      co_return found->second.has_value();
  }
  auto settings = co_await room_settings(room_id);
  if (!settings) {
    std::lock_guard lock(mutex_);
    // An unsupported algorithm is still encryption.
    if (auto found = rooms_.find(room_id); found != rooms_.end())
      co_return found->second.has_value();
    co_return fail(settings.error());
  }
  co_return settings->has_value();
}

Task<Result<std::vector<std::string>>> Encryption::room_members(std::string room_id) {
  auto answer = co_await client_.members(room_id);
  if (!answer)
    co_return fail(answer.error().context("encryption: listing the room's members"));
  std::vector<std::string> users;
  const json chunk = answer->value("chunk", json::array());
  for (const auto& event : chunk) {
    const std::string membership = json_read::text_at(event.value("content", json::object()), "membership");
    // Invited users count as members, so send_event shares the room key with them too and they can
    // read messages sent before they joined. Those who left or were banned are not included.
    if ((membership == "join" || membership == "invite") && !json_read::text_at(event, "state_key").empty())
      users.push_back(json_read::text_at(event, "state_key"));
  }
  co_return users;
}

// In an encrypted room the order is fixed: learn the members' devices, open missing sessions with
// them, share the room key over those sessions, and only then encrypt. Any failure on the way
// returns an error and the event is not sent. In an unencrypted room the event goes straight to
// the client.
Task<Result<std::string>> Encryption::send_event(std::string room_id, std::string type, json content,
                                                 std::optional<std::string> transaction_id) {
  auto settings = co_await room_settings(room_id);
  if (!settings)
    co_return fail(settings.error());
  if (!*settings)
    co_return co_await client_.send_event(std::move(room_id), std::move(type), std::move(content),
                                          std::move(transaction_id));
  auto members = co_await room_members(room_id);
  if (!members)
    co_return fail(members.error());

  json encrypted;
  {
    // One guard covers everything from tracking to encrypting, so no other call can change the
    // sessions or the outbound room key between sharing it and using it.
    auto guard = co_await machine_.lock();
    crypto::OlmMachine& machine = **guard;
    machine.track_users(*members);
    if (auto flushed = co_await flush(machine); !flushed)
      co_return fail(flushed.error());
    if (auto claim = machine.missing_sessions_request(*members)) {
      if (auto claimed = co_await send_request(machine, *claim); !claimed)
        co_return fail(claimed.error());
    }
    auto shares = machine.share_room_key(room_id, *members, **settings, now_ms());
    if (!shares)
      co_return fail(shares.error());
    // Stored before the shares leave, so the store is never behind what other devices have
    // received.
    if (auto saved = save(machine); !saved)
      co_return fail(saved.error());
    if (auto sent = co_await send_requests(machine, std::move(*shares)); !sent) {
      // Some devices may lack the key; a new session next time reaches them all.
      machine.discard_outbound_session(room_id);
      (void)save(machine);
      co_return fail(sent.error());
    }
    // m.relates_to stays readable to the server, as relations need it.
    json relation;
    if (content.is_object() && content.contains("m.relates_to"))
      relation = content["m.relates_to"];
    auto sealed = machine.encrypt_room_event(room_id, type, content);
    if (!sealed)
      co_return fail(sealed.error());
    // Encrypting moves the outbound session on to its next message index. Saving before the event
    // is sent keeps a restart from using the same index for a different message.
    if (auto saved = save(machine); !saved)
      co_return fail(saved.error());
    encrypted = std::move(*sealed);
    // The relation is copied, not moved: it stays inside the encrypted content as well, and
    // decrypt_with_keys_at_hand uses the outer one only if the inner one is absent.
    if (!relation.is_null())
      encrypted["m.relates_to"] = relation;
  }
  auto sent = co_await client_.send_event(std::move(room_id), "m.room.encrypted", std::move(encrypted),
                                          std::move(transaction_id));
  // A new outbound session is a new room key for the backup.
  co_await back_up_new_keys();
  co_return sent;
}

// Tries the keys at hand, then the key backup, and finally asks for the key. Asking does not wait
// for an answer, so that path returns the first error and the event has to be decrypted again
// later. Other failures return at once, as another copy of the key would not help.
Task<std::expected<json, crypto::DecryptionError>> Encryption::decrypt(std::string room_id, json event) {
  auto first = co_await decrypt_with_keys_at_hand(room_id, event);
  if (first || (first.error().reason != crypto::DecryptionFailure::missing_key &&
                first.error().reason != crypto::DecryptionFailure::unknown_message_index)) {
    co_return first;
  }
  const std::string session_id = json_read::text_at(event, "content", "session_id");
  if (!co_await fetch_backed_up_key(room_id, session_id)) {
    co_await request_room_key(room_id, json_read::object_at(event, "content"));
    co_return first;
  }
  co_return co_await decrypt_with_keys_at_hand(room_id, event);
}

Task<std::expected<json, crypto::DecryptionError>> Encryption::decrypt_with_keys_at_hand(std::string room_id,
                                                                                         json event) {
  auto guard = co_await machine_.lock();
  auto payload = (*guard)->decrypt_room_event(room_id, event);
  if (!payload)
    co_return std::unexpected(payload.error());
  // The indexes seen so far guard against replays after a restart too.
  if (auto saved = save(**guard); !saved)
    LOG_WARN("crypto: {}", saved.error().chain_text());
  // Starts from the encrypted event so that fields outside the payload, such as its id and sender,
  // are kept; only the type and content are replaced.
  json out = event;
  out["type"] = (*payload)["type"];
  out["content"] = (*payload)["content"];
  if (event["content"].contains("m.relates_to") && out["content"].is_object() &&
      !out["content"].contains("m.relates_to")) {
    out["content"]["m.relates_to"] = event["content"]["m.relates_to"];
  }
  out["encryption_info"] = (*payload)["encryption_info"];
  co_return out;
}

// Splits the encryption details from the event so they do not end up among its own fields. The
// reason for a failure is dropped here; a caller that needs it uses decrypt.
Task<std::optional<CryptoSeam::Decrypted>> Encryption::decrypt_timeline_event(const std::string& room_id,
                                                                              const json& event) {
  auto decrypted = co_await decrypt(room_id, event);
  if (!decrypted)
    co_return std::nullopt;
  json info = std::move((*decrypted)["encryption_info"]);
  decrypted->erase("encryption_info");
  co_return Decrypted{std::move(*decrypted), std::move(info)};
}

// Answers from what the machine already holds, without a network call; query_devices asks the
// server first.
Task<std::vector<crypto::DeviceKeys>> Encryption::known_devices(std::string user_id) {
  auto guard = co_await machine_.lock();
  co_return copy_devices(**guard, user_id);
}

Task<Result<std::vector<crypto::DeviceKeys>>> Encryption::query_devices(std::string user_id) {
  auto guard = co_await machine_.lock();
  crypto::OlmMachine& machine = **guard;
  machine.refresh_users({user_id});
  if (auto flushed = co_await flush(machine); !flushed)
    co_return fail(flushed.error());
  co_return copy_devices(machine, user_id);
}

// Null if there is no client, no sync context, or a crypto object of another type; the cast passes
// a null pointer through.
std::shared_ptr<Encryption> device_encryption(const std::shared_ptr<Client>& client) {
  auto sync = client ? client->sync_context() : nullptr;
  return sync ? std::dynamic_pointer_cast<Encryption>(sync->crypto()) : nullptr;
}

// Uses the device's encryption when there is one, which decides per room whether to encrypt.
// Otherwise the event goes out as given, and `client` must not be null because it is dereferenced
// here.
Task<Result<std::string>> send_room_event(std::shared_ptr<Client> client, std::string room_id,
                                          std::string type, json content,
                                          std::optional<std::string> transaction_id) {
  if (auto encryption = device_encryption(client)) {
    co_return co_await encryption->send_event(std::move(room_id), std::move(type), std::move(content),
                                              std::move(transaction_id));
  }
  co_return co_await client->send_event(std::move(room_id), std::move(type), std::move(content),
                                        std::move(transaction_id));
}

}  // namespace brelk::matrix
