/*
 * Shortens a room id for a link and expands it again; the leading "~" tells the two forms apart.
 * Decoded long forms must also be valid UTF-8.
 */
#include "base/text/compact_room_id.h"

#include <array>
#include <optional>
#include <vector>

#include "base/log/filter.h"
#include "base/text/base64.h"

namespace brelk {

std::string compact_room_id(std::string_view room_id, std::string_view home_server) {
  while (room_id.starts_with('!')) {
    room_id.remove_prefix(1);
  }
  // The colon belongs to the suffix, so a server whose name merely ends in the home server's name
  // does not match.
  const std::string suffix = ":" + std::string(home_server);
  if (room_id.ends_with(suffix) && !room_id.starts_with('~')) {
    return std::string(room_id.substr(0, room_id.size() - suffix.size()));
  }
  return "~" + base64::encode_url_unpadded(base64::as_bytes(room_id));
}

std::string decode_link_payload_text(std::string_view text, std::string_view home_server) {
  if (text.starts_with('~')) {
    auto decoded = base64::decode_url_strict(text.substr(1));
    if (!decoded || !log::is_valid_utf8(*decoded)) {
      return "!";
    }
    return "!" + *decoded;
  }
  return "!" + std::string(text) + ":" + std::string(home_server);
}

}  // namespace brelk
