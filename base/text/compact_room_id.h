#pragma once

#include <string>
#include <string_view>

// Room ids in link tokens: a room of the built-in home server travels as its opaque part alone, any
// other as "~" and the base64url (unpadded) of the id without its "!".
namespace brelk {

// The compact text of `room_id`. A home-server room whose opaque part begins with "~" takes the long
// form too, so that every compact text expands to its room.
std::string compact_room_id(std::string_view room_id, std::string_view home_server);

// The room id of a compact text; a long form that does not decode strictly gives "!".
std::string decode_link_payload_text(std::string_view text, std::string_view home_server);

}  // namespace brelk
