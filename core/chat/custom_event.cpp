/*
 * Checks the room against the directory, then hands type and content to the client's room send and
 * drops its success value, so callers learn only whether it worked.
 */
#include "core/chat/custom_event.h"

#include "core/chat/signed_in.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {

rt::Task<Result<void>> send_custom_event(std::shared_ptr<matrix::Client> client,
                                         std::shared_ptr<RoomDirectory> rooms, std::string room,
                                         std::string type, nlohmann::json content) {
  // Must come before the send, while `room` has not been moved away.
  if (auto known = known_room(rooms, room); !known) {
    co_return fail(known.error());
  }
  auto sent = co_await matrix::send_room_event(client, std::move(room), std::move(type), std::move(content));
  if (!sent) {
    co_return fail(std::move(sent.error()).context("send custom"));
  }
  co_return Result<void>();
}

}  // namespace brelk::chat
