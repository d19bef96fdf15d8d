/*
 * Runs tables of inputs through the MIME helpers, each failing row printing its input. A strict
 * check for a bare type stands beside a lenient reader that keeps parameters, and the last table
 * names media types from leading bytes alone.
 */
#include "base/text/mime.h"

#include <gtest/gtest.h>

namespace brelk::text {
namespace {

TEST(Mime, PlainTypesOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"image/png", true},      {"application/vnd.ms-excel", true},
      {"image/png;x=1", false}, {"image/png ", false},
      {"image/", false},        {"/png", false},
      {"text/html,<b>", false}, {"image/png\"", false},
      {"a/b/c", false},         {"", false},
      {"IMAGE/PNG", true},      {"image/svg+xml", true},
  };
  for (const auto& [text, plain] : cases) {
    EXPECT_EQ(is_plain_mime_type(text), plain) << text;
  }
}

TEST(Mime, ParsedWithParameters) {
  // Spaces around the whole value go, spacing inside it stays, and a value that does not parse
  // falls back to application/octet-stream.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"text/plain", "text/plain"},
      {" text/plain; charset=utf-8 ", "text/plain; charset=utf-8"},
      {"text/plain;charset=\"a b\"", "text/plain;charset=\"a b\""},
      {"*/*", "*/*"},
      {"text", "application/octet-stream"},
      {"text/plain; charset", "application/octet-stream"},
      {"text/plain; x=\"open", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [text, parsed] : cases) {
    EXPECT_EQ(mime_or_octet_stream(text), parsed) << text;
  }
  EXPECT_EQ(mime_essence("image/png; q=1"), "image/png");
}

TEST(Mime, Sniffing) {
  using namespace std::string_literals;
  // The s suffix keeps zero bytes that would otherwise end the string early. The MP4 row is split
  // because \x18 would take the following f as one more hex digit.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\x89PNG\r\n\x1a\n...", "image/png"},
      {"\xff\xd8\xff\xe0", "image/jpeg"},
      {"GIF89a..", "image/gif"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"OggS\0"s, "audio/ogg"},
      {"\0\0\0\x18"
       "ftypmp42"s,
       "video/mp4"},
      {"hello", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, type] : cases) {
    EXPECT_EQ(sniff_media_type(bytes), type) << bytes;
  }
}

}  // namespace
}  // namespace brelk::text
