/*
 * Pins down how upload request headers become typed values, with most cases held in tables of
 * input and expected output. It starts with the shared readers, which reject unreadable bytes and
 * undo form or percent encoding, then checks the per-upload readers built on them. Each test
 * builds a request from headers alone and compares the parsed result. A header that is missing or
 * cannot be used ends up as an empty string, a default or nullopt.
 */
#include "app/commands/upload_headers.h"

#include <gtest/gtest.h>

namespace brelk::commands {
namespace {

RawRequest with(std::vector<Header> headers) {
  return RawRequest{{}, std::move(headers)};
}

TEST(UploadHeaders, UnreadableOrAbsentValuesAreEmpty) {
  struct Case {
    std::string value;
    std::string expected;
  };
  // Tab and the range from space to "~" pass through. One byte outside it, such as a UTF-8 byte, a
  // newline or DEL, empties the whole value instead of being dropped from it.
  for (const auto& c : std::vector<Case>{{"plain", "plain"},
                                         {"tab\tok", "tab\tok"},
                                         {"caf\xc3\xa9", ""},
                                         {"line\nbreak", ""},
                                         {"del\x7f", ""},
                                         {" ~", " ~"}}) {
    EXPECT_EQ(read_header(with({{"x-name", c.value}}), "x-name"), c.expected) << c.value;
  }
  EXPECT_EQ(read_header(with({}), "x-name"), "");
}

TEST(UploadHeaders, FormDecoding) {
  struct Case {
    std::string value;
    std::string expected;
  };
  // A raw "&" ends the value, so "a&b" gives "a", while "%26" survives as data. Broken escapes
  // stay as written, and a decoded byte that is not UTF-8 becomes the replacement character EF BF
  // BD.
  for (const auto& c : std::vector<Case>{{"a+b", "a b"},
                                         {"a%2Bb", "a+b"},
                                         {"a&b", "a"},
                                         {"a%26b", "a&b"},
                                         {"k=v=w", "k=v=w"},
                                         {"%D0%BF%D1%80%D0%B8", "\xd0\xbf\xd1\x80\xd0\xb8"},
                                         {"%zz%4", "%zz%4"},
                                         {"%ff", "\xef\xbf\xbd"},
                                         {"", ""}}) {
    EXPECT_EQ(decode_header_value(c.value), c.expected) << c.value;
  }
}

TEST(UploadHeaders, PercentDecodingKeepsPlusAndAmpersand) {
  struct Case {
    std::string value;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{{"a+b&c", "a+b&c"},
                                         {"my%20file%2B1%26.txt", "my file+1&.txt"},
                                         {"%e2%82%ac", "\xe2\x82\xac"},
                                         {"%G0", "%G0"}}) {
    EXPECT_EQ(percent_decode(c.value), c.expected) << c.value;
  }
}

TEST(UploadHeaders, SendFile) {
  auto full = read_send_file_headers(with({{"x-room", "!r:x"},
                                           {"x-name", "a%2Bb%26c.png"},
                                           {"x-mime", "image/png"},
                                           {"x-extra", "%7B%22w%22%3A1%7D"},
                                           {"x-reply", "%24ev"}}));
  EXPECT_EQ(full.room, "!r:x");
  EXPECT_EQ(full.name, "a+b&c.png");
  EXPECT_EQ(full.mime, "image/png");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(full.extra, (nlohmann::json{{"w", 1}}));
  EXPECT_EQ(full.reply, "$ev");

  // Unparsable JSON leaves extra unset, and a reply without the leading "$" is dropped, unlike
  // "%24ev" above, which decodes to "$ev".
  auto bare = read_send_file_headers(with({{"x-extra", "not json"}, {"x-reply", "ev"}}));
  EXPECT_EQ(bare.room, "");
  EXPECT_EQ(bare.name, "file");
  EXPECT_EQ(bare.extra, std::nullopt);
  EXPECT_EQ(bare.reply, std::nullopt);
  EXPECT_EQ(read_send_file_headers(with({{"x-name", "n\xc3\xa9"}})).name, "file");

  // The brackets balance, so the text is well-formed JSON; it has to be turned down for its 100000
  // levels, not for its syntax.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(read_send_file_headers(with({{"x-extra", deep}})).extra, std::nullopt);
}

TEST(UploadHeaders, StickerDimensions) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> expected;
  };
  // 18446744073709551615 is the largest 64-bit unsigned value; one more must give nullopt, not
  // wrap to 0. "%2B7" decodes to "+7", whose sign is accepted.
  for (const auto& c : std::vector<Case>{{"512", 512},
                                         {"+7", std::nullopt},  // a raw "+" form-decodes to a blank
                                         {"%2B7", 7},
                                         {"-7", std::nullopt},
                                         {"", std::nullopt},
                                         {"7px", std::nullopt},
                                         {"18446744073709551615", 18446744073709551615ull},
                                         {"18446744073709551616", std::nullopt},
                                         {"+", std::nullopt}}) {
    auto headers = read_sticker_headers(with({{"x-w", c.value}}));
    EXPECT_EQ(headers.width, c.expected) << c.value;
    EXPECT_EQ(headers.height, std::nullopt);
  }
}

TEST(UploadHeaders, SpacesLoseVoicePrefixesAndAvatarHeadersStayRaw) {
  // The prefix is removed after decoding: "voice%3A!s%3Ax" becomes "voice:!s:x", then "!s:x". The
  // sound case below shows that repeated prefixes go too.
  auto emoji = read_emoji_headers(with({{"x-space", "voice%3A!s%3Ax"}, {"x-name", "party+parrot"}}));
  EXPECT_EQ(emoji.space, "!s:x");
  EXPECT_EQ(emoji.name, "party parrot");
  auto sound = read_sound_headers(with({{"x-space", "voice:voice:!s:x"}, {"x-emoji", "%F0%9F%94%8A"}}));
  EXPECT_EQ(sound.space, "!s:x");
  EXPECT_EQ(sound.emoji, "\xf0\x9f\x94\x8a");
  auto avatar = read_space_avatar_headers(with({{"x-space", "!s:x"}, {"x-mime", "image%2Fpng"}}));
  EXPECT_EQ(avatar.space, "!s:x");
  EXPECT_EQ(avatar.mime, "image%2Fpng");
  EXPECT_EQ(read_media_headers(with({{"x-mime", "video%2Fmp4"}})).mime, "video/mp4");
}

}  // namespace
}  // namespace brelk::commands
