/*
 * Builds the event that carries a member's frame key and sends it through the room's end-to-end
 * encryption. The sender goes through its refusals first (no login, room not joined, session
 * without encryption, room not encrypted) and only then puts the key into an event, so a refused
 * call sends nothing that holds the key. Each refusal returns to the caller as an error text.
 */
#include "core/voice/media_key_event.h"

#include "base/log/log.h"
#include "base/text/base64.h"
#include "core/voice/room_lookup.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/sync_context.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";

}  // namespace

// A 32-byte key becomes 44 base64 characters ending in one "=". Without a create event id,
// `m.relates_to` is left out altogether rather than set to null.
nlohmann::json media_key_content(const std::string& device_id, const std::string& member_id,
                                 const std::vector<std::uint8_t>& key, std::int32_t index,
                                 const std::optional<std::string>& create_event_id) {
  nlohmann::json content = {{"device_id", device_id},
                            {"member_id", member_id},
                            {"index", index},
                            {"key", base64::encode_padded(key)},
                            {"slot_id", "m.call#ROOM"}};
  if (create_event_id) {
    content["m.relates_to"] = {{"rel_type", "org.zorv.brelk.call_key"}, {"event_id", *create_event_id}};
  }
  return content;
}

rt::Task<Result<void>> RoomMediaKeySender::send_media_key(std::string room_id, std::string member_id,
                                                          std::vector<std::uint8_t> key, std::int32_t index) {
  auto session = client_->session();
  if (!session) {
    co_return fail("not logged in");
  }
  if (!knows_joined_room(*client_, room_id)) {
    co_return fail("unknown room " + room_id);
  }
  auto sync = client_->sync_context();
  // A missing sync context, missing crypto and crypto of another type all end as a null pointer,
  // so one check covers the three.
  auto encryption = sync ? std::dynamic_pointer_cast<matrix::Encryption>(sync->crypto()) : nullptr;
  if (!encryption) {
    LOG_WARN("voice: media key not sent: this session has no end-to-end encryption");
    co_return fail("media key refused: no end-to-end encryption");
  }
  auto encrypted = co_await encryption->room_is_encrypted(room_id);
  // A lookup that fails is reported apart from a plain "no", but neither lets the key go out.
  if (!encrypted) {
    co_return fail(std::move(encrypted.error()));
  }
  if (!*encrypted) {
    LOG_WARN("voice: media key not sent: {} is not encrypted, the call runs without our key", room_id);
    co_return fail("media key refused: the room is not encrypted");
  }
  // The relation is optional: when the create event is not stored or has no string id, the key is
  // still sent, without it.
  std::optional<std::string> create_id;
  if (auto create = stored_state_event(*client_, room_id, "m.room.create", "")) {
    if (auto id = create->find("event_id"); id != create->end() && id->is_string()) {
      create_id = id->get<std::string>();
    }
  }
  auto content = media_key_content(session->device_id, member_id, key, index, create_id);
  auto sent = co_await encryption->send_event(room_id, "org.zorv.brelk.media_key", std::move(content));
  if (!sent) {
    co_return fail(std::move(sent.error()));
  }
  co_return Result<void>{};
}

}  // namespace brelk::voice
