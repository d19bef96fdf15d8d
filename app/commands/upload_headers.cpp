/*
 * Upload commands get their metadata from request headers, which are read here into one plain
 * record per command. A value is first screened for unreadable bytes, then decoded by the form or
 * percent rules its command uses, and finally shaped by small helpers for names, spaces, replies
 * and sizes. Nothing here reports an error: a bad value ends up as an empty text, a default or
 * none.
 */
#include "app/commands/upload_headers.h"

#include <charconv>

#include "base/records/bounded_json.h"
#include "platform/shell/text.h"

namespace brelk::commands {

std::string read_header(const RawRequest& request, std::string_view name) {
  auto value = request.header(name);
  if (!value) {
    return {};
  }
  for (char c : *value) {
    auto byte = static_cast<unsigned char>(c);
    // One byte outside the range drops the whole value, so raw UTF-8 such as C3 A9 reads as
    // missing; such text has to arrive percent-encoded. The unsigned cast keeps bytes from 80 up
    // from comparing as negative.
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) {
      return {};
    }
  }
  return std::string(*value);
}

std::string decode_header_value(std::string_view value) {
  // Cutting at "&" and replacing "+" both come before percent decoding, so encoded ones survive:
  // "a+b%2Bc%26d&e" becomes "a b+c&d".
  value = value.substr(0, value.find('&'));
  std::string plus_as_blank(value);
  for (char& c : plus_as_blank) {
    if (c == '+') {
      c = ' ';
    }
  }
  return shell::utf8_lossy(shell::percent_decode_bytes(plus_as_blank));
}

std::string percent_decode(std::string_view value) {
  return shell::utf8_lossy(shell::percent_decode_bytes(value));
}

std::string read_form_header(const RawRequest& request, std::string_view name) {
  return decode_header_value(read_header(request, name));
}

std::string read_percent_header(const RawRequest& request, std::string_view name) {
  return percent_decode(read_header(request, name));
}

std::string strip_voice_prefixes(std::string_view value) {
  constexpr std::string_view kPrefix = "voice:";
  // Repeated prefixes all go: "voice:voice:!r" becomes "!r". The match is case-sensitive.
  while (value.starts_with(kPrefix)) {
    value.remove_prefix(kPrefix.size());
  }
  return std::string(value);
}

std::string file_name_or_default(std::string name) {
  return name.empty() ? std::string("file") : name;
}

std::optional<nlohmann::json> read_extra(std::string_view decoded) {
  if (decoded.empty()) {
    return std::nullopt;
  }
  auto value = records::parse_bounded_json(decoded);
  if (!value) {
    return std::nullopt;
  }
  return std::move(*value);
}

std::optional<std::string> read_reply(std::string_view decoded) {
  if (!decoded.starts_with('$')) {
    return std::nullopt;
  }
  return std::string(decoded);
}

std::optional<std::uint64_t> read_dimension(std::string_view decoded) {
  // from_chars takes no "+", so a single one is removed here; "+640" gives 640, while "++640" and
  // a lone "+" give none.
  if (decoded.starts_with('+')) {
    decoded.remove_prefix(1);
  }
  if (decoded.empty()) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(decoded.data(), decoded.data() + decoded.size(), number);
  // Parsing must use up the whole text, so "12px" is none, as is a number too large for 64 bits.
  // "0" is a value, not none.
  if (error != std::errc() || end != decoded.data() + decoded.size()) {
    return std::nullopt;
  }
  return number;
}

// Percent decoding keeps "+", so a file called "a+b.txt" retains its name; the form-decoded
// headers below would turn it into "a b.txt".
SendFileHeaders read_send_file_headers(const RawRequest& request) {
  return SendFileHeaders{
      .room = read_percent_header(request, "x-room"),
      .name = file_name_or_default(read_percent_header(request, "x-name")),
      .mime = read_percent_header(request, "x-mime"),
      .extra = read_extra(read_percent_header(request, "x-extra")),
      .reply = read_reply(read_percent_header(request, "x-reply")),
  };
}

EmojiHeaders read_emoji_headers(const RawRequest& request) {
  // The prefix is stripped after decoding, so an encoded "voice%3A" is removed too.
  return EmojiHeaders{
      .space = strip_voice_prefixes(read_form_header(request, "x-space")),
      .name = read_form_header(request, "x-name"),
      .mime = read_form_header(request, "x-mime"),
  };
}

StickerHeaders read_sticker_headers(const RawRequest& request) {
  return StickerHeaders{
      .space = strip_voice_prefixes(read_form_header(request, "x-space")),
      .name = read_form_header(request, "x-name"),
      .mime = read_form_header(request, "x-mime"),
      .width = read_dimension(read_form_header(request, "x-w")),
      .height = read_dimension(read_form_header(request, "x-h")),
  };
}

SoundHeaders read_sound_headers(const RawRequest& request) {
  return SoundHeaders{
      .space = strip_voice_prefixes(read_form_header(request, "x-space")),
      .name = read_form_header(request, "x-name"),
      .emoji = read_form_header(request, "x-emoji"),
      .mime = read_form_header(request, "x-mime"),
  };
}

MediaHeaders read_media_headers(const RawRequest& request) {
  return MediaHeaders{.mime = read_form_header(request, "x-mime")};
}

// Neither value is decoded, so "%3A" stays as three characters and an encoded "voice%3A" prefix is
// not stripped.
SpaceAvatarHeaders read_space_avatar_headers(const RawRequest& request) {
  return SpaceAvatarHeaders{
      .space = strip_voice_prefixes(read_header(request, "x-space")),
      .mime = read_header(request, "x-mime"),
  };
}

}  // namespace brelk::commands
