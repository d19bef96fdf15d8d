/*
 * Checks and normalises media types written as text, and guesses one from a file's first bytes.
 * `parse_mime` splits the text at its first ";": the part before must be two tokens around a
 * slash, and the rest goes to a small parser that eats one parameter per turn. The sniffer is
 * separate and compares fixed signatures at fixed offsets.
 */
#include "base/text/mime.h"

#include <string_view>

namespace brelk::text {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

// Slash, semicolon, equals sign, quote and blanks are not among these, so a token ends at any
// separator. Bytes outside ASCII are refused as well.
bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (!is_tchar(c)) {
      return false;
    }
  }
  return true;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// One quoted string at the start of `text` (backslash escapes a character); the rest after it, or none.
std::optional<std::string_view> after_quoted(std::string_view text) {
  if (text.empty() || text.front() != '"') {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // Steps over the escaped character, so an escaped quote does not end the string. A backslash
    // at the very end runs past the text and gives none.
    if (c == '\\') {
      ++i;
    } else if (c == '"') {
      return text.substr(i + 1);
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// `rest` begins at a ";". For `; charset=utf-8; x="a;b"` the first turn leaves `; x="a;b"` and the
// second leaves nothing, which is success; the quoted ";" does not split.
bool parameters_parse(std::string_view rest) {
  while (!rest.empty()) {
    rest = trim_blanks(rest);
    if (rest.empty() || rest.front() != ';') {
      return false;
    }
    rest = trim_blanks(rest.substr(1));
    if (rest.empty()) {
      return true;  // a trailing ";" is tolerated, as browsers do
    }
    // The name is everything up to the first "=", so in `;a;b=c` it would be "a;b", which is no
    // token.
    const auto equals = rest.find('=');
    if (equals == std::string_view::npos || !is_token(trim_blanks(rest.substr(0, equals)))) {
      return false;
    }
    rest = trim_blanks(rest.substr(equals + 1));
    if (auto after = after_quoted(rest)) {
      rest = *after;
      continue;
    }
    // An unquoted value ends at the first character that is not a tchar, and the next turn then
    // demands a ";", so `a=b c` fails. An unclosed quote also lands here and fails with a length
    // of zero.
    std::size_t end = 0;
    while (end < rest.size() && is_tchar(rest[end])) {
      ++end;
    }
    if (end == 0) {
      return false;
    }
    rest = rest.substr(end);
  }
  return true;
}

}  // namespace

bool is_plain_mime_type(std::string_view text) {
  const auto slash = text.find('/');
  // A second slash is refused because it is not a tchar.
  return slash != std::string_view::npos && is_token(text.substr(0, slash)) &&
         is_token(text.substr(slash + 1));
}

std::optional<std::string> parse_mime(std::string_view text) {
  const std::string_view trimmed = trim_blanks(text);
  const auto semicolon = trimmed.find(';');
  const std::string_view essence = trim_blanks(trimmed.substr(0, semicolon));
  if (!is_plain_mime_type(essence)) {
    return std::nullopt;
  }
  if (semicolon != std::string_view::npos && !parameters_parse(trimmed.substr(semicolon))) {
    return std::nullopt;
  }
  return std::string(trimmed);
}

std::string mime_or_octet_stream(std::string_view text) {
  return parse_mime(text).value_or(std::string(kOctetStream));
}

std::string_view mime_essence(std::string_view text) {
  // Without a ";" the whole text is returned; "text/plain ; x=1" keeps its blank before the ";".
  return text.substr(0, text.find(';'));
}

std::optional<std::string> sniff_media_type(std::string_view bytes) {
  using namespace std::string_view_literals;
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    // The length is tested first, so a short file simply does not match and `substr` cannot throw.
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n"sv)) {
    return "image/png";
  }
  if (starts("\xff\xd8\xff"sv)) {
    return "image/jpeg";
  }
  if (starts("GIF87a"sv) || starts("GIF89a"sv)) {
    return "image/gif";
  }
  // RIFF is a container for several formats; the kind follows at offset 8, after four bytes of
  // size.
  if (starts("RIFF"sv) && starts("WEBP"sv, 8)) {
    return "image/webp";
  }
  if (starts("RIFF"sv) && starts("WAVE"sv, 8)) {
    return "audio/wav";
  }
  if (starts("OggS"sv)) {
    return "audio/ogg";
  }
  if (starts("\x1a\x45\xdf\xa3"sv)) {
    return "video/webm";
  }
  // The box size comes first, so the signature sits at offset 4 and the brand at 8. Brands other
  // than "M4A " count as video.
  if (starts("ftyp"sv, 4)) {
    return starts("M4A "sv, 8) ? "audio/mp4" : "video/mp4";
  }
  if (starts("ID3"sv)) {
    return "audio/mpeg";
  }
  if (starts("%PDF-"sv)) {
    return "application/pdf";
  }
  return std::nullopt;
}

}  // namespace brelk::text
