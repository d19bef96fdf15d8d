#include "base/text/compact_room_id.h"

#include <array>
#include <optional>
#include <vector>

#include "base/log/filter.h"
#include "base/text/base64.h"

namespace brelk {

namespace {

// The value of a base64url character, or -1.
int url_value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '-') {
    return 62;
  }
  if (c == '_') {
    return 63;
  }
  return -1;
}

// Unpadded base64url, strictly: no "=", no other character, no impossible length, no stray bits.
std::optional<std::string> decode_url_strict(std::string_view text) {
  if (text.size() % 4 == 1) {
    return std::nullopt;
  }
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int value = url_value(c);
    if (value < 0) {
      return std::nullopt;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if ((bits & ((1U << count) - 1)) != 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string compact_room_id(std::string_view room_id, std::string_view home_server) {
  while (room_id.starts_with('!')) {
    room_id.remove_prefix(1);
  }
  const std::string suffix = ":" + std::string(home_server);
  if (room_id.ends_with(suffix) && !room_id.starts_with('~')) {
    return std::string(room_id.substr(0, room_id.size() - suffix.size()));
  }
  return "~" + base64::encode_url_unpadded(base64::as_bytes(room_id));
}

std::string decode_link_payload_text(std::string_view text, std::string_view home_server) {
  if (text.starts_with('~')) {
    auto decoded = decode_url_strict(text.substr(1));
    if (!decoded || !log::is_valid_utf8(*decoded)) {
      return "!";
    }
    return "!" + *decoded;
  }
  return "!" + std::string(text) + ":" + std::string(home_server);
}

}  // namespace brelk
