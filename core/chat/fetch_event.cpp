/*
 * Decryption is tried only for an "m.room.encrypted" event on a client with device encryption, and
 * its failure is not an error: control falls through to the event as received.
 */
#include "core/chat/fetch_event.h"

#include "base/text/json_read.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {

rt::Task<Result<nlohmann::json>> fetch_room_event(std::shared_ptr<matrix::Client> client, std::string room,
                                                  std::string event_id) {
  // The room is copied because decryption needs it again.
  auto event = co_await client->event(room, std::move(event_id));
  if (!event) {
    co_return fail(std::move(event.error()));
  }
  auto encryption = matrix::device_encryption(client);
  if (encryption && json_read::text_at(*event, "type") == "m.room.encrypted") {
    auto clear = co_await encryption->decrypt(room, *event);
    if (clear) {
      clear->erase("encryption_info");
      co_return std::move(*clear);
    }
  }
  co_return std::move(*event);
}

}  // namespace brelk::chat
