/*
 * Checks that links survive building and decoding, that malformed payloads are refused with one
 * error, and that link records are read with defaults for bad fields. Several tests walk a table
 * of cases and print the input of a failing one. No test passes LinkHosts, so its default host and
 * server name are part of the expected strings.
 */
#include "core/invite_links/payload.h"

#include <gtest/gtest.h>

#include "base/text/base64.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

// Exactly kMinKeyBytes long, the shortest key the decoders accept; dropping one character gives
// the refusal cases.
const std::string kKey16 = "0123456789abcdef";

// Encodes the value without checking it, so the tests can also make payloads the decoder must
// refuse.
std::string json_form(const json& value) {
  return base64::encode_url_unpadded(base64::as_bytes(value.dump()));
}

// The channel is on another server than the space, the names are not ASCII, and the maker's name
// has spaces around it for the builder to trim.
LinkPayload full_payload() {
  return LinkPayload{.v = 2,
                     .s = "!space:zorv.org",
                     .l = "abcdef",
                     .k = kKey16 + "xyzxyz",
                     .n = "Гильдия",
                     .c = "!chan:other.net",
                     .i = "NEWCODE",
                     .by = " Алиса "};
}

TEST(InviteLinkPayload, BuildsAndDecodesEveryOptionalShape) {
  struct Case {
    std::optional<std::string> i, c, by;
    const char* tail;  // the web join link's text after the name part
  };
  // Each optional field stands alone once, so the tail shows the empty places before it: one dot
  // for i, two for c, three for by. The last case has a blank maker name, which must add nothing.
  for (const auto& c : {Case{{}, {}, {}, ""}, Case{"I", {}, {}, ".I"}, Case{{}, "!c:zorv.org", {}, "..c"},
                        Case{{}, {}, "Bo", "...Qm8"}, Case{{}, {}, "   ", ""}}) {
    LinkPayload payload{.s = "!s:zorv.org", .l = "id", .k = kKey16, .n = "", .c = c.c, .i = c.i, .by = c.by};
    const std::string link = build_web_join_link(payload);
    // The name is empty, so the dot after the key is followed directly by the tail.
    EXPECT_EQ(link, "https://join.zorv.org/brelk/join#2.s.id." + kKey16 + "." + c.tail);
    auto decoded = decode_invite_link_payload(link);
    ASSERT_TRUE(decoded) << link;
    EXPECT_EQ(decoded->c, c.c);
    EXPECT_EQ(decoded->i, c.i);
    // A blank name is not written, so it comes back absent and not as spaces.
    EXPECT_EQ(decoded->by, c.by == "   " ? std::nullopt : c.by);
  }
}

TEST(InviteLinkPayload, RoundTripsRoomsOfOtherServersAndCutsNames) {
  LinkPayload payload = full_payload();
  // One character over the cut of 40, so exactly one must be lost.
  payload.n = std::string(41, 'x');
  // Words after the link must be ignored, as when it is pasted with a message.
  auto decoded = decode_invite_link_payload(build_web_join_link(payload) + " and more words");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->s, "!space:zorv.org");
  EXPECT_EQ(decoded->c, "!chan:other.net");
  EXPECT_EQ(decoded->n, std::string(40, 'x'));
  EXPECT_EQ(decoded->by, "Алиса");
  EXPECT_EQ(decoded->v, 2u);
  // A second "#" belongs to the payload's word; the first one starts it.
  EXPECT_FALSE(decode_invite_link_payload("a#b#2.s.l." + kKey16 + "."));
  // The final dot stands for an empty name; without it the payload would have three parts and be
  // refused.
  EXPECT_TRUE(decode_invite_link_payload("zorv-brelk://join#2.s.l." + kKey16 + "."));
}

TEST(InviteLinkPayload, RefusesBadPayloads) {
  const std::string key15 = kKey16.substr(1);
  // The compact cases lack the name part, the space, the link id or one key character. The JSON
  // cases break the version, the "!", the id, the key length, a field's type or the array's
  // minimum of four. The repeated "v" is written as raw text because a json object cannot hold a
  // key twice.
  for (const std::string& text :
       {std::string(), std::string("2.s.l.") + kKey16, "2..l." + kKey16 + ".", "2.s.." + kKey16 + ".",
        "2.s.l." + key15 + ".", json_form({{"v", 2}, {"s", "!s:x"}, {"l", "l"}, {"k", kKey16}}),
        json_form({{"v", 1}, {"s", "s:x"}, {"l", "l"}, {"k", kKey16}}),
        json_form({{"v", 1}, {"s", "!s:x"}, {"l", ""}, {"k", kKey16}}),
        json_form({{"v", 1}, {"s", "!s:x"}, {"l", "l"}, {"k", key15}}),
        json_form({{"v", "1"}, {"s", "!s:x"}, {"l", "l"}, {"k", kKey16}}),
        json_form({{"v", 1}, {"s", "!s:x"}, {"l", "l"}, {"k", kKey16}, {"c", 5}}),
        json_form(json::array({1, "!s:x", "l"})),
        base64::encode_url_unpadded(
            base64::as_bytes(R"({"v":1,"v":1,"s":"!s:x","l":"l","k":")" + kKey16 + "\"}")),
        std::string("not base64!")}) {
    auto decoded = decode_invite_link_payload(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().chain_text(), "bad invite link");
  }
}

TEST(InviteLinkPayload, ReadsTheJsonForm) {
  // A null channel must read as absent, and an unknown key must not cause a refusal.
  const json object = {{"v", 1}, {"s", "!s:x"}, {"l", "l"}, {"k", kKey16}, {"c", nullptr}, {"extra", true}};
  // The same object is read without and with padding, then as an array of seven, whose missing
  // eighth place leaves the maker's name absent.
  for (const std::string& text : {json_form(object), json_form(object) + "==",
                                  json_form(json::array({1, "!s:x", "l", kKey16, "N", nullptr, "I"}))}) {
    auto decoded = decode_invite_link_payload(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(decoded->v, 1u);
    EXPECT_EQ(decoded->s, "!s:x");
    EXPECT_FALSE(decoded->c);
  }
}

TEST(InviteLinkPayload, CodesAndDigests) {
  auto id = random_link_code(4);
  auto key = random_link_code(16);
  ASSERT_TRUE(id && key);
  EXPECT_EQ(id->size(), 6u);
  EXPECT_EQ(key->size(), 22u);
  // Two equal draws of 128 random bits are too unlikely to make this test unstable.
  EXPECT_NE(*key, *random_link_code(16));
  // The digest contains both "-" and "_", so it also proves the URL alphabet and the lack of
  // padding.
  EXPECT_EQ(sha256_b64url("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(InviteLinkState, ReadsRecords) {
  struct Case {
    json event;
    std::optional<InviteLinkState> state;
  };
  const json full = {{"state_key", "L"},
                     {"content",
                      {{"by", "@a:x"},
                       {"channel", "!c:x"},
                       {"short", "AbCd1234"},
                       {"created", 5},
                       {"expires", 9},
                       {"max_uses", 3},
                       {"uses", 2},
                       {"revoked", true}}}};
  // After the full record come an empty content and a missing state key, which give none. The last
  // two hold a negative count, a seven-character code, a text instead of a boolean and a fraction;
  // each bad field falls back to its default and the record stays.
  for (const auto& c :
       {Case{full, InviteLinkState{.id = "L",
                   .by = "@a:x",
                   .channel = "!c:x",
                   .short_code = "AbCd1234",
                   .created = 5,
                   .expires = 9,
                   .max_uses = 3,
                   .uses = 2,
                   .revoked = true}},
        Case{{{"state_key", "L"}, {"content", json::object()}}, std::nullopt},
        Case{{{"content", {{"uses", 1}}}}, std::nullopt},
        Case{{{"state_key", "L"}, {"content", {{"uses", -1}, {"short", "AbCd123"}, {"revoked", "true"}}}},
             InviteLinkState{.id = "L"}},
        Case{{{"state_key", "L"}, {"content", {{"expires", 1.5}}}}, InviteLinkState{.id = "L"}}}) {
    EXPECT_EQ(parse_invite_link_state(c.event), c.state) << c.event.dump();
  }
}

}  // namespace
}  // namespace brelk::invite_links
