// A room's encrypted history for someone invited into it: the inviter uploads an encrypted bundle of the
// room keys it holds and tells the invitee's devices where it is and how to open it; the invitee takes
// the bundle only from the person who invited it into that room.

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "platform/matrix/crypto/attachment.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/sync_context.h"

namespace brelk::matrix {
namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::crypto::machine";
// Bundles of rooms not yet known as invitations are kept, within bounds: anyone may send them.
constexpr std::size_t kMostPendingBundles = 64;

// Sharing failures that mean the history cannot be encrypted for the invitee, rather than that the
// homeserver could not be reached.
Error encryption_failure(std::string what) {
  // The prefix is also a signal: invite_with_history searches the error text for "ncryption", so
  // rewording it would turn these failures into refused invitations.
  return Error("room history encryption: " + std::move(what));
}

std::string as_text(const crypto::Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// Works in two stages: the room keys are collected, sealed and uploaded first, then the invitee's
// devices get an Olm-encrypted notice with the file's address and key. An unencrypted room, or one
// without keys here, ends early as a success with nothing uploaded.
Task<Result<void>> Encryption::share_room_history(std::string room_id, std::string user_id) {
  auto encrypted = co_await room_is_encrypted(room_id);
  if (!encrypted) {
    co_return fail(encrypted.error());
  }
  if (!*encrypted) {
    co_return Result<void>{};
  }
  json room_keys = json::array();
  {
    // This guard ends with the block, so the machine is not locked during the upload; it is locked
    // again below to encrypt the notice.
    auto guard = co_await machine_.lock();
    for (json& exported : (*guard)->export_room_keys()) {
      if (json_read::text_at(exported, "room_id") == room_id) {
        room_keys.push_back(std::move(exported));
      }
    }
  }
  if (room_keys.empty()) {
    co_return Result<void>{};
  }
  const std::string bundle = json{{"room_keys", std::move(room_keys)}, {"withheld", json::array()}}.dump();
  auto sealed = crypto::encrypt_attachment(
      std::span(reinterpret_cast<const std::uint8_t*>(bundle.data()), bundle.size()));
  if (!sealed) {
    co_return fail(encryption_failure(sealed.error().message()));
  }
  const std::string content_type = "application/octet-stream";
  const std::optional<std::string> no_name;
  auto uploaded = co_await client_.upload(as_text(sealed->ciphertext), content_type, no_name);
  if (!uploaded) {
    co_return fail(std::move(uploaded.error()).context("room history"));
  }
  // The address must be set before to_json builds the notice, or the devices would not learn where
  // to fetch the file.
  sealed->file.url = *uploaded;
  const json notice = {{"room_id", room_id}, {"file", sealed->file.to_json()}};

  // Held until the method returns: flush and send_request work on this same machine, and `devices`
  // holds pointers obtained from it.
  auto guard = co_await machine_.lock();
  crypto::OlmMachine& machine = **guard;
  machine.refresh_users({user_id});
  if (auto flushed = co_await flush(machine); !flushed) {
    co_return fail(std::move(flushed.error()).context("room history"));
  }
  // Comes after the flush, so that devices just learned from the homeserver are counted when
  // looking for missing Olm sessions.
  if (auto claim = machine.missing_sessions_request({user_id})) {
    if (auto claimed = co_await send_request(machine, *claim); !claimed) {
      co_return fail(std::move(claimed.error()).context("room history"));
    }
  }
  const std::vector<const crypto::DeviceKeys*> devices = machine.devices_of(user_id);
  // The bundle is already uploaded here, but nobody is told of it; the error lets
  // invite_with_history go on without history.
  if (devices.empty()) {
    co_return fail(encryption_failure("the invitee has no device to share it with"));
  }
  auto request = machine.encrypt_to_devices(devices, std::string(kRoomKeyBundle), notice);
  if (!request) {
    co_return fail(encryption_failure(request.error().message()));
  }
  // Encrypting advanced the Olm sessions. If the notice went out before the save, a restart could
  // resume from the older state and reuse message keys.
  if (auto saved = save(machine); !saved) {
    co_return fail(saved.error());
  }
  if (auto sent = co_await send_request(machine, *request); !sent) {
    co_return fail(std::move(sent.error()).context("room history"));
  }
  co_return Result<void>{};
}

// Only stores the file description under (room id, sender); downloading and importing wait for
// take_room_key_bundles.
Task<void> Encryption::keep_room_key_bundle(crypto::ToDeviceEvent event) {
  const std::string room_id = json_read::text_at(event.content, "room_id");
  if (!event.encrypted || room_id.empty() || !event.content.contains("file")) {
    co_return;
  }
  bool from_their_device = false;
  {
    auto guard = co_await machine_.lock();
    for (const crypto::DeviceKeys* device : (*guard)->devices_of(event.sender)) {
      // Both keys must belong to the same device: a matching Ed25519 key with another Curve25519
      // key does not count.
      from_their_device = from_their_device || (device->ed25519 == event.sender_ed25519 &&
                                                device->curve25519 == event.sender_curve25519);
    }
  }
  if (!from_their_device) {
    co_return;
  }
  std::lock_guard lock(mutex_);
  const auto key = std::pair(room_id, event.sender);
  // With 64 entries waiting, a 65th pair is dropped, while a pair already present may still
  // replace its bundle.
  if (pending_bundles_.size() >= kMostPendingBundles && !pending_bundles_.contains(key)) {
    LOG_WARN("crypto: room history from {} dropped: too many waiting", event.sender);
    co_return;
  }
  pending_bundles_.insert_or_assign(key, event.content["file"]);
}

// Picks the bundles to take while holding mutex_, then downloads and imports them without it,
// since a std::mutex must not be held across a co_await.
Task<void> Encryption::take_room_key_bundles() {
  if (state_ == nullptr) {
    co_return;
  }
  std::vector<std::tuple<std::string, std::string, json>> taken;
  {
    std::lock_guard lock(mutex_);
    for (auto it = pending_bundles_.begin(); it != pending_bundles_.end();) {
      const auto& [room_id, sender] = it->first;
      auto invite = state_->state_event(room_id, "m.room.member", user_id_, store::StateForm::stripped);
      if (!invite || !*invite) {
        ++it;  // the invitation may not have arrived yet
        continue;
      }
      // Only the person who invited this account into the room is believed about its history.
      if (json_read::text_at(**invite, "sender") == sender &&
          json_read::text_at(**invite, "content", "membership") == "invite") {
        // Copies are needed: room_id and sender refer into the map entry that is erased next.
        taken.emplace_back(room_id, sender, it->second);
      }
      // Reached for taken and refused bundles alike. If @a sent the invitation, @a's bundle is
      // taken and @b's for the same room is discarded. A taken one is gone even if its download
      // fails later.
      it = pending_bundles_.erase(it);
    }
  }
  for (auto& [room_id, sender, file_json] : taken) {
    auto file = crypto::EncryptedFile::from_json(file_json);
    if (!file) {
      LOG_WARN("crypto: room history from {}: {}", sender, file.error().message());
      continue;
    }
    auto downloaded = co_await client_.download(file->url);
    if (!downloaded || downloaded->status != 200) {
      LOG_WARN("crypto: room history from {} could not be fetched", sender);
      continue;
    }
    const std::string& body = downloaded->body;
    auto opened = crypto::decrypt_attachment(
        *file, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    if (!opened) {
      LOG_WARN("crypto: room history from {}: {}", sender, opened.error().message());
      continue;
    }
    // Exceptions are off, so malformed JSON gives a discarded value instead of throwing out of the
    // coroutine.
    const json bundle = json::parse(as_text(*opened), nullptr, false);
    std::size_t imported = 0;
    auto guard = co_await machine_.lock();
    for (const json& room_key : json_read::array_at(bundle, "room_keys")) {
      // A key of another room would let the sender speak there in someone else's name.
      if (json_read::text_at(room_key, "room_id") != room_id) {
        continue;
      }
      // A key that fails to import is left out of the count and the loop goes on.
      imported += (*guard)->import_room_key(room_key, room_id).has_value() ? 1 : 0;
    }
    // A failed save is only logged; the keys are in the running machine, so they are still
    // announced below.
    if (auto saved = save(**guard); !saved) {
      LOG_WARN("crypto: {}", saved.error().chain_text());
    }
    if (imported > 0) {
      (void)announce_room_keys(**guard);
    }
  }
}

Task<Result<void>> Encryption::invite_with_history(std::string room_id, std::string user_id) {
  auto shared = co_await share_room_history(room_id, user_id);
  if (!shared) {
    const std::string text = shared.error().chain_text();
    // Leaving out the first letter matches "encryption" and "Encryption". "room history
    // encryption: the invitee has no device to share it with" leads to a plain invitation; an
    // error without the word is returned and no invitation is sent.
    if (text.find("ncryption") == std::string::npos) {
      co_return shared;
    }
    LOG_WARN("invite {} to {} without room history: {}", user_id, room_id, text);
  }
  co_return co_await client_.invite(std::move(room_id), std::move(user_id));
}

Task<Result<void>> invite_with_room_history(Client& client, std::string room_id, std::string user_id) {
  auto sync = client.sync_context();
  // The shared pointer lives in the coroutine's frame, keeping the Encryption object alive until
  // the invitation is finished. Without a sync context, or with another kind of crypto, the plain
  // invitation below is used.
  if (auto encryption = sync ? std::dynamic_pointer_cast<Encryption>(sync->crypto()) : nullptr) {
    co_return co_await encryption->invite_with_history(std::move(room_id), std::move(user_id));
  }
  co_return co_await client.invite(std::move(room_id), std::move(user_id));
}

}  // namespace brelk::matrix
