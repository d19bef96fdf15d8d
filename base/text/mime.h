#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelk::text {

// A bare media type: "type/subtype", each an HTTP token (RFC 9110 tchar), nothing before, between or
// after. Only such a text may go into a `data:` URL or a content type of ours as it was given.
bool is_plain_mime_type(std::string_view text);

// The media type of a MIME text: "type/subtype" optionally followed by ";" parameters (each
// name=value, the value a token or a quoted string), blanks allowed around ";" and "=". Gives the
// text as given (blanks at both ends removed) when it parses, none otherwise.
std::optional<std::string> parse_mime(std::string_view text);

// `parse_mime`, or "application/octet-stream" for a text that does not parse.
std::string mime_or_octet_stream(std::string_view text);

// The start of a MIME text up to its first ";", with no trimming.
std::string_view mime_essence(std::string_view text);

// The media type that a file's first bytes show (PNG, JPEG, GIF, WebP, WAV, Ogg, WebM/Matroska, MP4
// and its kin, MP3, PDF); none for anything else.
std::optional<std::string> sniff_media_type(std::string_view bytes);

}  // namespace brelk::text
