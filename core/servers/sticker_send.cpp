/*
 * Turns a sticker into image message content and sends it to a room the client already knows,
 * handing failures back to the caller.
 */
#include "core/servers/sticker_send.h"

#include "base/text/text.h"
#include "platform/matrix/encryption.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::size_t kLongestLabel = 32;
const std::string kMessageType = "m.room.message";

}  // namespace

json sticker_content(const Sticker& sticker) {
  // Trimming comes before the cut, so leading blanks do not use up the 32 characters. A name that
  // is blank throughout gets the fixed word below.
  const std::string label(text::first_scalars(text::trim_white_space(sticker.name), kLongestLabel));
  // The empty m.mentions object declares that the message mentions nobody.
  return {{"msgtype", "m.image"},
          {"body", label.empty() ? std::string("стикер") : label},
          {"url", sticker.mxc},
          {"info", {{"w", sticker.width}, {"h", sticker.height}, {"mimetype", sticker.mime}}},
          {"org.zorv.brelk.sticker", true},
          {"m.mentions", json::object()}};
}

rt::Task<Result<void>> send_sticker(ServerEnv env, std::string room_id, Sticker sticker) {
  // Refused before anything is sent.
  if (!room_known(*env.client, room_id)) {
    co_return fail("unknown room " + room_id);
  }
  // Through the device's encryption, like every message: an encrypted channel never gets it in clear.
  auto sent = co_await matrix::send_room_event(env.client, std::move(room_id), kMessageType,
                                               sticker_content(sticker));
  if (!sent) {
    co_return fail(sent.error().context("send sticker"));
  }
  co_return Result<void>();
}

}  // namespace brelk::servers
