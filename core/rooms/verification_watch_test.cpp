/*
 * Runs real verifications between two devices of one account against a test homeserver, and checks
 * the records on both sides. Syncs are made by hand, so a test decides when a device sees the
 * other's messages. Records arrive either through a listener installed by the fixture or, for the
 * laptop in the first test, through `VerificationWatch` and its event channel. Calls that start,
 * accept, confirm or cancel go straight to the encryption; the records are the outcome under test.
 */
#include "core/rooms/verification_watch.h"

#include <gtest/gtest.h>

#include "platform/matrix/encryption.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::rooms {
namespace {

// One device with encryption, syncing by hand, whose verification records are kept in order.
struct Device {
  std::shared_ptr<matrix::Client> client;
  std::unique_ptr<matrix::store::CryptoStore> crypto_store;
  std::shared_ptr<matrix::Encryption> encryption;
  matrix::EventHandlers handlers;
  std::unique_ptr<matrix::Syncer> syncer;
  // Guards `records`, which the verification listener appends to.
  std::mutex mutex;
  std::vector<records::VerificationFlow> records;

  std::vector<std::string> states() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& record : records) {
      out.push_back(record.state);
    }
    return out;
  }
  // Needs at least one record: `back()` on an empty vector is undefined.
  records::VerificationFlow last() {
    std::lock_guard lock(mutex);
    return records.back();
  }
};

class VerificationWatchTest : public ::testing::Test {
 protected:
  // Signs in, opens the encryption and uploads its keys before the first sync, so a returned
  // device is ready to verify. It uses EXPECT checks because gtest's ASSERT macros return without
  // a value and do not fit a function that returns one.
  std::unique_ptr<Device> device(const std::string& name) {
    auto made = std::make_unique<Device>();
    made->client = accounts_.signed_in(name);
    auto store =
        matrix::store::CryptoStore::open(folder_ / (made->client->session()->device_id + ".db"), "pass");
    EXPECT_TRUE(store);
    made->crypto_store = std::move(*store);
    auto& stores = made->client->sync_context()->stores();
    auto encryption =
        matrix::Encryption::open(*made->client, *made->crypto_store, rt::real_clock(), &stores.state());
    EXPECT_TRUE(encryption) << encryption.error().chain_text();
    made->encryption = std::move(*encryption);
    EXPECT_TRUE(accounts_.run(made->encryption->upload_keys()));
    // Moving the `unique_ptr` out at the end does not move the `Device` itself, so this address
    // stays valid for the listener.
    Device* raw = made.get();
    follow_verifications(*made->encryption,
                         std::make_shared<VerificationProgress>([raw](const records::VerificationFlow& flow) {
                           std::lock_guard lock(raw->mutex);
                           raw->records.push_back(flow);
                         }));
    // The session's sync side, now with the device's encryption.
    auto plain = made->client->sync_context();
    // The aliasing pointer refers to the stores but shares ownership of the earlier context. That
    // keeps the stores, and the reference taken above, valid once the new context replaces it.
    made->client->attach_sync(std::make_shared<matrix::SyncContext>(
        std::shared_ptr<matrix::store::AccountStores>(plain, &plain->stores()), made->encryption));
    made->syncer =
        std::make_unique<matrix::Syncer>(*made->client, stores, made->handlers, made->encryption.get());
    sync(*made);
    return made;
  }
  // A zero timeout asks the server to answer at once instead of holding the request open for news.
  void sync(Device& device) {
    auto synced = accounts_.run(device.syncer->sync_once({.timeout = std::chrono::milliseconds(0)}));
    ASSERT_TRUE(synced) << synced.error().chain_text();
  }

  void TearDown() override {
    std::error_code ignored;
    // The `error_code` overload reports failure without throwing. The devices are locals of the
    // test body and are already destroyed here.
    std::filesystem::remove_all(folder_, ignored);
  }

  // Declared before `accounts_`, which is built from it; members are initialised in declaration
  // order.
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::filesystem::path folder_ = [] {
    // `mkdtemp` replaces the trailing X characters in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-verify-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
};

TEST_F(VerificationWatchTest, SasBetweenTwoDevicesReachesEmojiAndEndsDone) {
  auto desktop = device("alice");
  auto laptop = device("alice");
  // The laptop's records as its session sends them to the page.
  auto [events, received] = rt::unbounded<state::ClientEvent>();
  VerificationWatch watch;
  // Replaces the listener that `device` installed: from here on the laptop's records reach
  // `received`, and `laptop->records` no longer grows.
  watch.follow_verifications(laptop->client, events);
  std::vector<records::VerificationFlow> laptop_sent;
  auto laptop_states = [&] {
    // Drains what is queued and adds it to the earlier records, so each call returns the whole
    // history so far.
    while (auto event = received.try_receive()) {
      laptop_sent.push_back(std::get<state::VerificationEvent>(*event).flow);
    }
    std::vector<std::string> states;
    for (const auto& flow : laptop_sent) {
      states.push_back(flow.state);
    }
    return states;
  };
  // A message reaches the other side only through a sync, and an answer needs another one. Three
  // rounds leave room for the back and forth.
  auto exchange = [&] {
    for (int i = 0; i < 3; ++i) {
      sync(*laptop);
      sync(*desktop);
    }
  };
  const matrix::Session desktop_session = desktop->client->session().value();
  const matrix::Session laptop_session = laptop->client->session().value();

  auto flow = accounts_.run(
      desktop->encryption->request_verification(laptop_session.user_id, laptop_session.device_id));
  ASSERT_TRUE(flow) << flow.error().chain_text();
  sync(*laptop);
  EXPECT_EQ(laptop_states(), std::vector<std::string>{"incoming"});
  EXPECT_EQ(laptop_sent[0].flow_id, *flow);
  EXPECT_EQ(laptop_sent[0].device_id, desktop_session.device_id);
  EXPECT_FALSE(laptop_sent[0].we_started);

  ASSERT_TRUE(accounts_.run(laptop->encryption->accept_verification(*flow)));
  // After the acceptance the syncs alone carry both sides to the emoji; the phases in between add
  // no record.
  exchange();
  ASSERT_EQ(desktop->states(), (std::vector<std::string>{"waiting", "emoji"}));
  ASSERT_EQ(laptop_states(), (std::vector<std::string>{"incoming", "emoji"}));
  EXPECT_EQ(desktop->last().emojis.size(), 7u);
  EXPECT_EQ(laptop_sent.back().emojis.size(), 7u);
  // Both sides must arrive at the same comparison values, or the users would see different
  // numbers.
  EXPECT_EQ(laptop_sent.back().decimals.value()[0], desktop->last().decimals.value()[0]);
  EXPECT_TRUE(desktop->last().we_started);

  // Both users have to confirm: each side's own call gives "confirmed", and the exchange that
  // follows brings "done".
  ASSERT_TRUE(accounts_.run(desktop->encryption->confirm_verification(*flow)));
  ASSERT_TRUE(accounts_.run(laptop->encryption->confirm_verification(*flow)));
  exchange();
  EXPECT_EQ(desktop->states(), (std::vector<std::string>{"waiting", "emoji", "confirmed", "done"}));
  EXPECT_EQ(laptop_states(), (std::vector<std::string>{"incoming", "emoji", "confirmed", "done"}));
}

TEST_F(VerificationWatchTest, RecordsNameTheOtherDeviceAndACancellationsOwnWords) {
  auto desktop = device("alice");
  auto laptop = device("alice");
  const matrix::Session desktop_session = desktop->client->session().value();
  const matrix::Session laptop_session = laptop->client->session().value();

  auto flow = accounts_.run(
      desktop->encryption->request_verification(laptop_session.user_id, laptop_session.device_id));
  ASSERT_TRUE(flow) << flow.error().chain_text();
  sync(*laptop);
  // No `VerificationWatch` is used here, so the fixture's listener collects the laptop's records.
  ASSERT_EQ(laptop->states(), std::vector<std::string>{"incoming"});
  EXPECT_EQ(laptop->last().device_id, desktop_session.device_id);
  EXPECT_EQ(laptop->last().device_name, std::optional<std::string>("test device"));

  ASSERT_TRUE(accounts_.run(
      laptop->encryption->cancel_verification(*flow, "m.user", "Cancelled on the other device")));
  // Checked before any further sync: the side that cancels gets its record from its own call.
  EXPECT_EQ(laptop->last().state, "cancelled");
  EXPECT_EQ(laptop->last().reason, std::optional<std::string>("Cancelled on the other device"));
  sync(*desktop);
  ASSERT_EQ(desktop->states(), (std::vector<std::string>{"waiting", "cancelled"}));
  // The text has crossed the server and wins over the code "m.user", which would be shown only if
  // no text came with it.
  EXPECT_EQ(desktop->last().reason, std::optional<std::string>("Cancelled on the other device"));
  EXPECT_EQ(desktop->last().device_name, std::optional<std::string>("test device"));
}

}  // namespace
}  // namespace brelk::rooms
