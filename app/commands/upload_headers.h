#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/invocation.h"

namespace brelk::commands {

// A header's value as sent, or the empty text when it is absent or holds a byte that is neither
// visible ASCII (space to "~") nor a tab: an unreadable value counts as missing.
std::string read_header(const RawRequest& request, std::string_view name);

// Form decoding of one value (as the field "v" of "v=" + value): "+" is a blank, "%XX" a byte,
// the value ends at the first "&"; the bytes are read as UTF-8 with replacement.
std::string decode_header_value(std::string_view value);

// Percent decoding: "%XX" is a byte, everything else ("+" and "&" too) is kept; UTF-8 with
// replacement.
std::string percent_decode(std::string_view value);

// Both readers together: look the header up, then decode it.
std::string read_form_header(const RawRequest& request, std::string_view name);
std::string read_percent_header(const RawRequest& request, std::string_view name);

// `x-space`: leading "voice:" prefixes removed; the room-id parse that follows belongs to the
// owning subsystem.
std::string strip_voice_prefixes(std::string_view value);

// `x-name` of a file: an empty name becomes "file".
std::string file_name_or_default(std::string name);

// `x-extra`: JSON text, or nothing when empty, not valid JSON or nested too deeply to keep.
std::optional<nlohmann::json> read_extra(std::string_view decoded);

// `x-reply`: kept only when it is an event id (begins with "$").
std::optional<std::string> read_reply(std::string_view decoded);

// `x-w`, `x-h`: an unsigned decimal number with an optional leading "+"; anything else is none.
std::optional<std::uint64_t> read_dimension(std::string_view decoded);

// The headers of each upload command, read and decoded as that command takes them.
struct SendFileHeaders {
  std::string room;  // percent-decoded, not yet parsed as a room id
  std::string name;
  std::string mime;
  std::optional<nlohmann::json> extra;
  std::optional<std::string> reply;
};
SendFileHeaders read_send_file_headers(const RawRequest& request);

struct EmojiHeaders {
  std::string space;  // "voice:" prefixes removed
  std::string name;
  std::string mime;
};
EmojiHeaders read_emoji_headers(const RawRequest& request);

struct StickerHeaders {
  std::string space;
  std::string name;
  std::string mime;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
};
StickerHeaders read_sticker_headers(const RawRequest& request);

struct SoundHeaders {
  std::string space;
  std::string name;
  std::string emoji;
  std::string mime;
};
SoundHeaders read_sound_headers(const RawRequest& request);

struct MediaHeaders {
  std::string mime;
};
MediaHeaders read_media_headers(const RawRequest& request);

struct SpaceAvatarHeaders {
  std::string space;  // taken as sent, "voice:" prefixes removed
  std::string mime;   // taken as sent
};
SpaceAvatarHeaders read_space_avatar_headers(const RawRequest& request);

}  // namespace brelk::commands
