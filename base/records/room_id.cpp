/*
 * Checks byte length, then the leading "!", then NUL bytes, reporting the first failure, so empty
 * text fails on the sigil.
 */
#include "base/records/room_id.h"

namespace brelk::records {

Result<RoomId> RoomId::parse(std::string_view text) {
  if (text.size() > 255)
    return fail("ID exceeds 255 bytes");
  if (!text.starts_with('!'))
    return fail("leading sigil is incorrect or missing");
  if (text.find('\0') != std::string_view::npos)
    return fail("invalid characters");
  return RoomId(std::string(text));
}

}  // namespace brelk::records
