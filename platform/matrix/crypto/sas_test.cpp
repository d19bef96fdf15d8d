/*
 * Runs two verification flows for one user's laptop and phone against each other in memory, with a
 * pump in place of a server. The tests cover the full exchange, a forged MAC, messages that do not
 * belong to the flow, and the mapping from bytes to emoji and numbers.
 */
#include <gtest/gtest.h>

#include "platform/matrix/crypto/sas_verification.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

struct Side {
  VerificationParty party;
  std::map<std::string, std::string> keys;
};

const Side kAlicePhone{{"@alice:hs", "PHONE"}, {{"ed25519:PHONE", "phone-ed25519-key"}}};
const Side kAliceLaptop{{"@alice:hs", "LAPTOP"}, {{"ed25519:LAPTOP", "laptop-ed25519-key"}}};

// Stands in for the device-key store. The Side is captured by value, so the lookup can outlive its
// argument, and an unknown device gets an empty map.
SasVerification::KeyLookup knows(const Side& other) {
  return [other](const VerificationParty& party) {
    return party.device_id == other.party.device_id ? other.keys : std::map<std::string, std::string>{};
  };
}

// Delivers every pending message both ways until both sides are quiet.
void pump(SasVerification& a, SasVerification& b,
          const std::function<void(OutgoingVerification&)>& tamper = {}) {
  // Both queues are emptied before anything is delivered, so replies wait for the next round. The
  // limit of 20 stops the loop if the two sides never fall quiet.
  for (int round = 0; round < 20; ++round) {
    auto from_a = a.take_outgoing();
    auto from_b = b.take_outgoing();
    if (from_a.empty() && from_b.empty()) {
      return;
    }
    for (auto& message : from_a) {
      if (tamper) {
        tamper(message);
      }
      // Both parties are the same user here, so a.them().user_id is also the sender's own id. With
      // two different users this argument would have to change.
      b.receive(message.type, a.them().user_id, message.content);
    }
    for (auto& message : from_b) {
      a.receive(message.type, b.them().user_id, message.content);
    }
  }
}

struct Pair {
  SasVerification laptop;
  SasVerification phone;
};

// Hands the request over directly, so pump starts with empty queues. It uses EXPECT because the
// ASSERT macros work only in functions returning void.
Pair start_pair() {
  auto laptop = SasVerification::request(kAliceLaptop.party, {"@alice:hs", "PHONE"}, "txn1",
                                         kAliceLaptop.keys, knows(kAlicePhone), 1000);
  auto sent = laptop.take_outgoing();
  EXPECT_EQ(sent.size(), 1u);
  auto phone = SasVerification::incoming(kAlicePhone.party, "@alice:hs", sent[0].content, kAlicePhone.keys,
                                         knows(kAliceLaptop));
  EXPECT_TRUE(phone);
  EXPECT_EQ(phone->state(), VerificationState::requested);
  EXPECT_FALSE(phone->we_started());
  return Pair{std::move(laptop), std::move(*phone)};
}

TEST(SasVerification, BothDevicesSeeTheSameEmojiAndEndTrustingEachOther) {
  auto [laptop, phone] = start_pair();
  ASSERT_TRUE(phone.accept());
  // Carries ready, start, accept and both key messages, after which each side has derived its
  // string.
  pump(laptop, phone);
  ASSERT_EQ(laptop.state(), VerificationState::keys_exchanged);
  ASSERT_EQ(phone.state(), VerificationState::keys_exchanged);
  ASSERT_TRUE(laptop.emoji() && phone.emoji());
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ((*laptop.emoji())[i].name, (*phone.emoji())[i].name);
  }
  EXPECT_EQ(laptop.decimals(), phone.decimals());
  for (int number : *laptop.decimals()) {
    // The limits are 0 + 1000 and 8191 + 1000, the ends of a 13-bit group.
    EXPECT_GE(number, 1000);
    EXPECT_LE(number, 9191);
  }

  ASSERT_TRUE(phone.confirm());
  pump(laptop, phone);  // the phone's MAC waits on the laptop until its user confirms
  EXPECT_EQ(laptop.state(), VerificationState::keys_exchanged);
  ASSERT_TRUE(laptop.confirm());
  pump(laptop, phone);
  EXPECT_EQ(laptop.state(), VerificationState::done);
  EXPECT_EQ(phone.state(), VerificationState::done);
  EXPECT_EQ(laptop.verified_keys(), kAlicePhone.keys);
  EXPECT_EQ(phone.verified_keys(), kAliceLaptop.keys);
}

TEST(SasVerification, TamperedMacCancelsWithKeyMismatch) {
  auto [laptop, phone] = start_pair();
  ASSERT_TRUE(phone.accept());
  pump(laptop, phone);
  ASSERT_TRUE(laptop.confirm());
  ASSERT_TRUE(phone.confirm());
  // Only messages from the laptop, the first argument, are altered. The key ids stay the same, so
  // the MAC over the list still matches and the phone fails on the single key. Its cancel reaches
  // the laptop in the next round.
  pump(laptop, phone, [](OutgoingVerification& message) {
    if (message.type == "m.key.verification.mac") {
      message.content["mac"]["ed25519:LAPTOP"] = "forged";
    }
  });
  EXPECT_EQ(phone.state(), VerificationState::cancelled);
  EXPECT_EQ(phone.cancel_code(), "m.key_mismatch");
  EXPECT_EQ(laptop.state(), VerificationState::cancelled);
  EXPECT_TRUE(phone.verified_keys().empty());
}

TEST(SasVerification, MessagesFromAnotherUserOrTransactionAreIgnored) {
  auto [laptop, phone] = start_pair();
  // The first message has the right transaction but a foreign sender, the second the right sender
  // but a foreign transaction. Either mismatch alone must be enough to ignore it.
  phone.receive("m.key.verification.cancel", "@mallory:hs",
                json{{"transaction_id", "txn1"}, {"code", "m.user"}});
  laptop.receive("m.key.verification.cancel", "@alice:hs",
                 json{{"transaction_id", "other"}, {"code", "m.user"}});
  EXPECT_EQ(phone.state(), VerificationState::requested);
  EXPECT_EQ(laptop.state(), VerificationState::requested);

  phone.cancel("m.user", "declined");
  pump(laptop, phone);
  EXPECT_EQ(laptop.state(), VerificationState::cancelled);
  EXPECT_EQ(laptop.cancel_code(), "m.user");
  EXPECT_EQ(laptop.cancel_reason(), "declined");
}

TEST(SasEmoji, MapsSixBitGroupsToTheTable) {
  std::array<std::uint8_t, 6> zeros{};
  EXPECT_EQ(sas_emoji(zeros)[0].name, "Dog");
  // Groups of all ones select entry 63, the last in the table, which catches an off-by-one in
  // shift or mask.
  std::array<std::uint8_t, 6> ones{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  for (const auto& emoji : sas_emoji(ones)) {
    EXPECT_EQ(emoji.name, "Pin");
  }
  std::array<std::uint8_t, 5> decimal_bytes{0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(sas_decimals(decimal_bytes), (std::array<int, 3>{9191, 9191, 9191}));
}

}  // namespace
}  // namespace brelk::matrix::crypto
