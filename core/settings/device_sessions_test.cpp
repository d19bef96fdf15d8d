/*
 * Checks the order of the session list, the device-name limits, the dropping of sign-in notices,
 * and listing, renaming and signing out on a server where alice is logged in twice. The order,
 * name and notice tests call plain functions on values. The DeviceSessionsTest cases run
 * coroutines through `run` and then ask for the devices again, so they prove what the server kept
 * and not just what the call answered.
 */
#include "core/settings/device_sessions.h"

#include <gtest/gtest.h>

#include "core/settings/settings_fixture.h"

namespace brelk::settings {
namespace {

// Replaces real encryption: the device named in verified_device has verified keys and any other
// has no known keys. The third answer, known but unverified, is not produced here.
class NoKeysKnown final : public DeviceKeysLookup {
 public:
  rt::Task<std::optional<bool>> verified(std::string, std::string device_id) override {
    co_return device_id == verified_device ? std::optional(true) : std::nullopt;
  }
  std::string verified_device;
};

TEST(SessionOrder, ThisDeviceFirstThenMostRecentWithUntimedLastInServerOrder) {
  // Two entries share the time 100 and two have no time, so the expected order holds only if the
  // sort is stable. "this" has no time either, yet must come before "new" with 900.
  std::vector<SessionDevice> devices = {
      {.device_id = "untimed-1"},
      {.device_id = "old", .last_seen_ms = 100},
      {.device_id = "this", .current = true},
      {.device_id = "new", .last_seen_ms = 900},
      {.device_id = "untimed-2"},
      {.device_id = "also-old", .last_seen_ms = 100},
  };
  sort_sessions(devices);
  std::vector<std::string> order;
  for (const auto& device : devices) {
    order.push_back(device.device_id);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"this", "new", "old", "also-old", "untimed-1", "untimed-2"}));
}

TEST(DeviceName, TrimmedAndOneToFortyEightCharacters) {
  EXPECT_EQ(checked_device_name("  Ноутбук \n").value(), "Ноутбук");
  const std::string cyrillic48 = [] {
    std::string name;
    for (int i = 0; i < 48; ++i) {
      name += "ж";
    }
    return name;
  }();
  EXPECT_EQ(checked_device_name(cyrillic48).value(), cyrillic48);  // 96 bytes, 48 characters
  // The first two trim to nothing and the last has 49 characters, one past the limit. All three
  // must give the same message.
  for (std::string refused : {std::string("   "), std::string(), cyrillic48 + "ж"}) {
    auto checked = checked_device_name(refused);
    ASSERT_FALSE(checked) << refused;
    EXPECT_EQ(checked.error().message(), "название — от 1 до 48 символов");
  }
}

class DeviceSessionsTest : public testing::SignedInAlice {
 protected:
  // A second login of the same account, which gives alice_ a device other than its own to list and
  // delete.
  std::shared_ptr<matrix::Client> phone_ = accounts_.signed_in("alice");
  NoKeysKnown keys_;
};

TEST_F(DeviceSessionsTest, ListsEveryDeviceWithThisOneFirstAndItsEncryptionState) {
  keys_.verified_device = phone_->session()->device_id;
  ASSERT_TRUE(run(rename_session(*phone_, phone_->session()->device_id, " Телефон ")));
  auto sessions = run(list_sessions(*alice_, keys_));
  ASSERT_TRUE(sessions) << sessions.error().chain_text();
  ASSERT_EQ(sessions->size(), device_ids().size());
  EXPECT_EQ(sessions->front().device_id, own_device());
  EXPECT_TRUE(sessions->front().current);
  auto phone = std::ranges::find(*sessions, phone_->session()->device_id, &SessionDevice::device_id);
  ASSERT_NE(phone, sessions->end());
  EXPECT_EQ(phone->name, "Телефон");
  EXPECT_TRUE(phone->e2ee && phone->verified);
  EXPECT_TRUE(phone->last_seen_ms.has_value());
  // The stub knows no keys for this device, so an empty look-up must leave both flags false.
  EXPECT_FALSE(sessions->front().e2ee || sessions->front().verified);
  // The written record must start with the device_id key; the 13 characters are the brace, the
  // quoted key and the colon.
  EXPECT_EQ(records::write_text(*phone).substr(0, 13), R"({"device_id":)");
}

TEST_F(DeviceSessionsTest, SignsOutOthersButNeverThisDevice) {
  const std::string phone = phone_->session()->device_id;
  // The password is right, so the refusal can only come from the list being empty once this device
  // is taken out.
  auto nothing = run(sign_out_sessions(*alice_, {own_device()}, "alice-pw"));
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message(), "нечего удалять");

  auto done = run(sign_out_sessions(*alice_, {own_device(), phone}, "alice-pw"));
  ASSERT_TRUE(done) << done.error().chain_text();
  auto left = device_ids();
  EXPECT_NE(std::ranges::find(left, own_device()), left.end());
  EXPECT_EQ(std::ranges::find(left, phone), left.end());
}

TEST(NewDevices, ForgettingDropsEveryNoticeOfTheGivenDevices) {
  auto state = state::new_app_state();
  // Device "A" has two notices and both must go, while "nobody" matches none and changes nothing.
  state->new_devices = {{"A", "one"}, {"B", "two"}, {"A", "again"}};
  forget_new_devices(*state, {"A", "nobody"});
  EXPECT_EQ(state->new_devices, (std::vector<std::pair<std::string, std::string>>{{"B", "two"}}));
}

}  // namespace
}  // namespace brelk::settings
