/*
 * Pins the exact JSON text of account, device, verification and invite records, and the messages
 * the reader gives for bad input. Records are built in memory and written with write_text, whose
 * keys follow the field table, or with to_value and dump, whose keys come out sorted. EmailSession
 * is also read back through read_value from an already parsed value, so its error messages carry
 * no line or column. The texts are compared byte for byte, so a renamed key or a moved field
 * breaks them.
 */
#include "base/records/account.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

TEST(EmailSession, WritesInTableOrderAndReadsBack) {
  EmailSession s{EmailPurpose::password_reset, "a@b.c", "s3cr3t", "sid1", 1};
  const std::string text = write_text(s);
  EXPECT_EQ(
      text,
      R"({"purpose":"password_reset","email":"a@b.c","client_secret":"s3cr3t","sid":"sid1","send_attempt":1})");
  auto back = read_value<EmailSession>(nlohmann::json::parse(text));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
}

// One row of the error table: the input text and the full message expected for it.
struct Case {
  const char* json;
  const char* error;
};

class EmailSessionErrors : public testing::TestWithParam<Case> {};
TEST_P(EmailSessionErrors, AreTheReaderMessages) {
  auto r = read_value<EmailSession>(nlohmann::json::parse(GetParam().json));
  ASSERT_FALSE(r.has_value()) << GetParam().json;
  EXPECT_EQ(r.error().message(), GetParam().error);
}
// With several fields missing, the first in table order is named, so the empty object reports
// `purpose`. A null does not count as a missing string but as a wrong type. The array form reports
// its length against the full field count, here 4 against 5.
INSTANTIATE_TEST_SUITE_P(
    Table, EmailSessionErrors,
    testing::Values(
        Case{"{}", "missing field `purpose`"},
        Case{R"({"purpose":"register","email":"e","client_secret":"c","sid":"s"})",
             "missing field `send_attempt`"},
        Case{R"({"purpose":"reset","email":"e","client_secret":"c","sid":"s","send_attempt":1})",
             "unknown variant `reset`, expected one of `register`, `password_reset`, `add_to_account`"},
        Case{R"({"purpose":"register","email":null,"client_secret":"c","sid":"s","send_attempt":1})",
             "invalid type: null, expected a string"},
        Case{R"(["register","e","c","s"])", "invalid length 4, expected struct EmailSession with 5 elements"},
        Case{"null", "invalid type: null, expected struct EmailSession"}));

TEST(EmailSession, ArrayFormReads) {
  // The array form has no keys, so position alone decides the field: the first element is the
  // purpose and the fifth, 3, the send attempt.
  auto r = read_value<EmailSession>(nlohmann::json::parse(R"(["add_to_account","e","c","s",3])"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->purpose, EmailPurpose::add_to_account);
  EXPECT_EQ(r->send_attempt, 3u);
}

TEST(RegistrationInfo, WritesFlowsAsNestedArrays) {
  RegistrationInfo info{
      true, false, true, false, {{"m.login.dummy"}, {"m.login.email.identity", "m.login.terms"}}};
  EXPECT_EQ(write_text(info), R"({"enabled":true,"needs_invite":false,"email":true,"needs_email":false,)"
                              R"("flows":[["m.login.dummy"],["m.login.email.identity","m.login.terms"]]})");
}

TEST(SessionDevice, UnknownValuesAreNull) {
  // The time in milliseconds needs more than 32 bits. An empty optional keeps its key and is
  // written as null, so the page finds the same keys for both devices.
  std::vector<SessionDevice> devices{{"DEV1", std::nullopt, 1700000000000, std::nullopt, true, false, true},
                                     {"DEV2", "Laptop", std::nullopt, "10.0.0.1", false, true, true}};
  EXPECT_EQ(
      write_text(devices),
      R"([{"device_id":"DEV1","name":null,"last_seen_ms":1700000000000,"last_seen_ip":null,"current":true,)"
      R"("verified":false,"e2ee":true},{"device_id":"DEV2","name":"Laptop","last_seen_ms":null,)"
      R"("last_seen_ip":"10.0.0.1","current":false,"verified":true,"e2ee":true}])");
}

TEST(VerificationFlow, BeforeTheEmojiAreKnown) {
  // A default record shows the two kinds of empty: `emojis` is a list and gives [], while
  // `decimals` is an optional array and gives null as a whole.
  VerificationFlow f;
  f.flow_id = "f1";
  f.user_id = "@u:x";
  f.state = "incoming";
  EXPECT_EQ(write_text(f),
            R"({"flow_id":"f1","user_id":"@u:x","device_id":null,"device_name":null,"state":"incoming",)"
            R"("emojis":[],"decimals":null,"we_started":false,"reason":null})");
}

TEST(VerificationFlow, EmojiArePairsAndDecimalsThree) {
  VerificationFlow f;
  f.flow_id = "f1";
  f.user_id = "@u:x";
  f.device_id = "DEV";
  f.device_name = "Phone";
  f.state = "emoji";
  // A pair is written as a two-element array, symbol first, not as an object with keys.
  f.emojis = {{"🐶", "Dog"}, {"🔑", "Key"}};
  f.decimals = std::array<std::uint16_t, 3>{1234, 5678, 910};
  f.we_started = true;
  EXPECT_EQ(
      write_text(f),
      R"({"flow_id":"f1","user_id":"@u:x","device_id":"DEV","device_name":"Phone","state":"emoji",)"
      R"("emojis":[["🐶","Dog"],["🔑","Key"]],"decimals":[1234,5678,910],"we_started":true,"reason":null})");
}

TEST(PendingInvite, UnknownInviterIsNullInBothOrders) {
  PendingInvite p{"!r:x", "Room", std::nullopt, std::nullopt, false, true};
  EXPECT_EQ(
      write_text(p),
      R"({"room_id":"!r:x","name":"Room","inviter":null,"inviter_name":null,"is_space":false,"is_direct":true})");
  // The same record through to_value is a JSON object that sorts its keys, so `inviter` comes
  // first and `room_id` last, whatever the field table says.
  EXPECT_EQ(
      dump(to_value(p)),
      R"({"inviter":null,"inviter_name":null,"is_direct":true,"is_space":false,"name":"Room","room_id":"!r:x"})");
}

TEST(RoomPerms, ThreeBooleansInOrder) {
  EXPECT_EQ(write_text(RoomPerms{false, true, false}), R"({"pin":false,"redact":true,"room_mention":false})");
}

}  // namespace
}  // namespace brelk::records
