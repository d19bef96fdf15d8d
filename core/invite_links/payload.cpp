/*
 * Turns a LinkPayload into link text and back, draws random codes, computes digests and reads a
 * link's record from its state event. decode_invite_link_payload isolates one word of the input
 * and hands it to the compact decoder when it starts with "2.", otherwise to the JSON decoder.
 * build_web_join_link writes the compact form alone, so its field order and that of decode_compact
 * must change together. Both decoders reduce their failures to the same error, while the record
 * reader replaces bad fields with defaults. The functions share no changing state.
 */
#include "core/invite_links/payload.h"

#include <vector>

#include "base/log/filter.h"
#include "base/records/bounded_json.h"
#include "base/text/base64.h"
#include "base/text/compact_room_id.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "platform/matrix/crypto/primitives.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

// Counted in Unicode scalars, not bytes: 40 Cyrillic letters are 80 bytes and become 107 base64url
// characters. Only the building side cuts; decoding takes a longer name as it is.
constexpr std::size_t kNameCut = 40;

Error bad_link() {
  return Error("bad invite link");
}

std::string b64url(std::string_view text) {
  return base64::encode_url_unpadded(base64::as_bytes(text));
}

// None for text that is not strict base64url or whose bytes are not UTF-8. The callers then go
// without the name instead of refusing the link.
std::optional<std::string> utf8_of_b64url(std::string_view text) {
  auto decoded = base64::decode_url_strict(text);
  if (!decoded || !log::is_valid_utf8(*decoded)) {
    return std::nullopt;
  }
  return decoded;
}

// Keeps empty parts, because the compact form tells its fields apart by position: "a..c" gives
// "a", "" and "c". The result has at least one part, and the views point into the caller's text.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(dot + 1);
  }
}

// Takes the text after "2." with its parts in the order s, l, k, n, i, c, by. Parts past the
// seventh are ignored.
Result<LinkPayload> decode_compact(std::string_view rest, const LinkHosts& hosts) {
  const auto parts = split_dots(rest);
  // The dot after the key is required even when the name is empty: "s.id.KEY." has four parts and
  // passes, "s.id.KEY" has three and is refused.
  if (parts.size() < 4) {
    return fail(bad_link());
  }
  LinkPayload payload;
  payload.v = 2;
  payload.s = decode_link_payload_text(parts[0], hosts.default_server_name);
  payload.l = std::string(parts[1]);
  payload.k = std::string(parts[2]);
  payload.n = utf8_of_b64url(parts[3]).value_or("");
  // An empty part only holds the place for a later field, so it is read as absent and not as empty
  // text.
  if (parts.size() > 4 && !parts[4].empty()) {
    payload.i = std::string(parts[4]);
  }
  if (parts.size() > 5 && !parts[5].empty()) {
    payload.c = decode_link_payload_text(parts[5], hosts.default_server_name);
  }
  if (parts.size() > 6) {
    if (auto by = utf8_of_b64url(parts[6]); by && !by->empty()) {
      payload.by = std::move(*by);
    }
  }
  // Tests the raw first part, so the check does not depend on what decoding makes of an empty id.
  // The key's length is that of its text, not of the bytes it encodes.
  if (parts[0].empty() || payload.l.empty() || payload.k.size() < kMinKeyBytes) {
    return fail(bad_link());
  }
  return payload;
}

// A JSON text with no repeated key in any object; anything else gives none.
std::optional<json> parse_without_repeats(std::string_view text) {
  // With a repeated key, which of the two values counts would be left to the parser, so such a
  // text is refused whole.
  auto parsed = records::read_bounded_json(text, {.refuse_repeated_keys = true});
  if (!parsed) {
    return std::nullopt;
  }
  return std::move(parsed->value);
}

// The optional text fields of the JSON form: absent when missing or null, an error for another type.
bool read_optional(const json& value, std::optional<std::string>& out) {
  // Leaves `out` untouched, so the caller must pass a field that is still empty.
  if (value.is_null()) {
    return true;
  }
  if (!value.is_string()) {
    return false;
  }
  out = value.get<std::string>();
  return true;
}

Result<LinkPayload> decode_json_form(std::string_view word) {
  // Padding is dropped first, so padded and unpadded words decode alike.
  while (word.ends_with('=')) {
    word.remove_suffix(1);
  }
  auto bytes = base64::decode_url_strict(word);
  if (!bytes) {
    return fail(bad_link());
  }
  auto parsed = parse_without_repeats(*bytes);
  if (!parsed) {
    return fail(bad_link());
  }
  // The order is also the array form's: [1, "!s:x", "l", KEY, "N", null, "I"] puts "I" into i.
  // Here c stands before i, while the compact form has i before c.
  static const char* const kKeys[] = {"v", "s", "l", "k", "n", "c", "i", "by"};
  // Starts as nulls, so the places a short array does not fill look the same as missing object
  // keys.
  std::array<json, 8> values{};
  if (parsed->is_object()) {
    for (std::size_t index = 0; index < values.size(); ++index) {
      values[index] = json_read::at(*parsed, kKeys[index]);
    }
  } else if (parsed->is_array() && parsed->size() >= 4 && parsed->size() <= 8) {
    for (std::size_t index = 0; index < parsed->size(); ++index) {
      values[index] = (*parsed)[index];
    }
  } else {
    return fail(bad_link());
  }
  const auto version = json_read::as_u64(values[0]);
  const bool texts = values[1].is_string() && values[2].is_string() && values[3].is_string() &&
                     (values[4].is_null() || values[4].is_string());
  // The range is checked before the cast to 32 bits: 4294967297 would otherwise narrow to 1 and
  // pass the version check below.
  if (!version || *version > 0xFFFF'FFFFULL || !texts) {
    return fail(bad_link());
  }
  LinkPayload payload;
  payload.v = static_cast<std::uint32_t>(*version);
  payload.s = values[1].get<std::string>();
  payload.l = values[2].get<std::string>();
  payload.k = values[3].get<std::string>();
  payload.n = values[4].is_string() ? values[4].get<std::string>() : "";
  if (!read_optional(values[5], payload.c) || !read_optional(values[6], payload.i) ||
      !read_optional(values[7], payload.by)) {
    return fail(bad_link());
  }
  // This form must say version 1 and carry the full room id with its "!"; unlike the compact form,
  // it is not completed from a default server.
  if (payload.v != 1 || !payload.s.starts_with('!') || payload.l.empty() || payload.k.size() < kMinKeyBytes) {
    return fail(bad_link());
  }
  return payload;
}

// Plain ranges do not depend on the locale and are well defined for negative char values, unlike
// std::isalnum.
bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

Result<LinkPayload> decode_invite_link_payload(std::string_view text, const LinkHosts& hosts) {
  text = text::trim_white_space(text);
  // Text without "#" is taken as a bare payload. Only the first "#" cuts: "a#b#2.s" leaves
  // "b#2.s", which lacks the "2." prefix and goes to the JSON decoder.
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    text.remove_prefix(hash + 1);
  }
  const auto words = text::split_white_space(text);
  const std::string_view word = words.empty() ? std::string_view() : words.front();
  if (word.starts_with("2.")) {
    return decode_compact(word.substr(2), hosts);
  }
  return decode_json_form(word);
}

// Does not check the payload. The id, key and registration code go in as they are and must hold no
// dot, since the decoder splits at each one; names may hold dots because they are encoded.
std::string build_web_join_link(const LinkPayload& payload, const LinkHosts& hosts) {
  std::string text = "2." + compact_room_id(payload.s, hosts.default_server_name) + "." + payload.l + "." +
                     payload.k + "." + b64url(text::first_scalars(payload.n, kNameCut));
  std::optional<std::string> channel;
  if (payload.c) {
    channel = compact_room_id(*payload.c, hosts.default_server_name);
  }
  std::optional<std::string> by;
  if (payload.by) {
    const auto trimmed = text::trim_white_space(*payload.by);
    if (!trimmed.empty()) {
      by = b64url(text::first_scalars(trimmed, kNameCut));
    }
  }
  // Writes up to the last field present and leaves earlier ones empty to keep the positions. With
  // only a maker "Bo" it appends "." for i, "." for c and ".Qm8", giving "...Qm8".
  if (payload.i || channel || by) {
    text += "." + payload.i.value_or("");
    if (channel || by) {
      text += "." + channel.value_or("");
    }
    if (by) {
      text += "." + *by;
    }
  }
  return "https://" + hosts.invite_web_host + "/brelk/join#" + text;
}

// Without padding, 4 bytes give 6 characters and 16 bytes give 22, which is above kMinKeyBytes.
Result<std::string> random_link_code(std::size_t bytes) {
  auto drawn = matrix::crypto::random_bytes(bytes);
  if (!drawn) {
    return fail(drawn.error());
  }
  return base64::encode_url_unpadded(*drawn);
}

std::string sha256_b64url(std::string_view bytes) {
  const auto digest = matrix::crypto::sha256(base64::as_bytes(bytes));
  return base64::encode_url_unpadded(digest);
}

bool is_short_code(std::string_view text) {
  if (text.size() != kShortCodeLength) {
    return false;
  }
  for (char c : text) {
    if (!is_ascii_alphanumeric(c)) {
      return false;
    }
  }
  return true;
}

std::optional<InviteLinkState> parse_invite_link_state(const nlohmann::json& event) {
  const json& content = json_read::object_at(event, "content");
  const auto key = json_read::string_at(event, "state_key");
  if (!key || content.empty()) {
    return std::nullopt;
  }
  InviteLinkState link;
  link.id = *key;
  link.by = json_read::text_at(content, "by");
  link.channel = json_read::string_at(content, "channel");
  // A malformed short code is dropped alone and the rest of the record is kept.
  if (auto code = json_read::string_at(content, "short"); code && is_short_code(*code)) {
    link.short_code = std::move(code);
  }
  // A missing, negative or fractional number becomes 0, which for expires and max_uses reads as no
  // limit.
  link.created = json_read::as_u64(json_read::at(content, "created")).value_or(0);
  link.expires = json_read::as_u64(json_read::at(content, "expires")).value_or(0);
  link.max_uses = json_read::as_u64(json_read::at(content, "max_uses")).value_or(0);
  link.uses = json_read::as_u64(json_read::at(content, "uses")).value_or(0);
  link.revoked = json_read::as_bool(json_read::at(content, "revoked")).value_or(false);
  return link;
}

}  // namespace brelk::invite_links
