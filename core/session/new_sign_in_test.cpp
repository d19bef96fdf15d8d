/*
 * Tests the watch for new sign-ins at two levels. The first test feeds `run_new_sign_in_task`
 * prepared updates and reads the events it leaves behind. The fixture then signs real encrypted
 * devices in to a test homeserver and follows a sign-in through a running session to the app
 * state, the notifications and the snapshot. The session works on the pool's threads, so those
 * tests wait for a state to appear before they compare it.
 */
#include "core/session/new_sign_in.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

#include "base/runtime/block_on.h"
#include "base/runtime/clock.h"
#include "core/account/session/encrypted_devices.h"
#include "core/session/no_room_upkeep.h"
#include "core/session/start_session.h"
#include "core/session/test_hooks.h"
#include "core/snapshot/annotate.h"

namespace brelk::session {
namespace {

using matrix::DeviceListUpdate;
using matrix::json;
using namespace std::chrono_literals;

using Update = std::map<std::string, std::vector<matrix::crypto::DiscoveredDevice>>;
using SignIns = std::vector<std::pair<std::string, std::string>>;

// Empties the receiver without waiting, so call it once the sender's work is done. Events of other
// kinds are dropped.
SignIns sign_ins_in(rt::UnboundedReceiver<state::ClientEvent>& receiver) {
  SignIns found;
  while (auto event = receiver.try_receive()) {
    if (const auto* sign_in = std::get_if<state::NewSignInEvent>(&*event)) {
      found.emplace_back(sign_in->device_id, sign_in->display_name);
    }
  }
  return found;
}

// The updates are sent in the order given, and the order of `expected` counts as well.
struct WatchCase {
  const char* what;
  std::vector<Update> updates;
  SignIns expected;
};

TEST(NewSignInTask, ReportsEachNewDeviceOfTheOwnAccountOnce) {
  const std::string me = "@alice:localhost";
  // In the last row "B" comes before "A", which shows that devices are reported in the update's
  // order and not sorted by id. The row with the repeated phone needs two updates to show that the
  // task remembers across them.
  const std::vector<WatchCase> cases = {
      {"a new device of the own account", {{{me, {{"PHONE", "Phone"}}}}}, {{"PHONE", "Phone"}}},
      {"a device without a name", {{{me, {{"TABLET", ""}}}}}, {{"TABLET", ""}}},
      {"a device of another user", {{{"@bob:localhost", {{"BOBPHONE", "Phone"}}}}}, {}},
      {"this device and one known at the start", {{{me, {{"THIS", "Here"}, {"OLD", "Laptop"}}}}}, {}},
      {"the same device in a later update",
       {{{me, {{"PHONE", "Phone"}}}}, {{me, {{"PHONE", "Phone"}}}}},
       {{"PHONE", "Phone"}}},
      {"an update with nothing new", {{}}, {}},
      {"two devices in one update, in order",
       {{{me, {{"B", "second"}, {"A", "first"}}}, {"@bob:localhost", {{"C", ""}}}}},
       {{"B", "second"}, {"A", "first"}}},
  };
  boost::asio::thread_pool pool(1);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // Room for 8 is more than any case sends, so no update is skipped for lag.
    rt::BroadcastSender<std::shared_ptr<const DeviceListUpdate>> updates(8);
    auto receiver_of_updates = updates.subscribe();
    auto [events, receiver] = rt::unbounded<state::ClientEvent>();
    for (const auto& update : test.updates) {
      updates.send(
          std::make_shared<const DeviceListUpdate>(DeviceListUpdate{.new_devices = update, .queried = {}}));
    }
    // The updates are queued and the stream closed before the task runs; with the stream still
    // open the task would wait for more and `block_on` would not return.
    updates.close();
    // The task reads what was sent and ends with the stream.
    rt::block_on(pool.get_executor(),
                 run_new_sign_in_task(std::move(receiver_of_updates), events, me, {"THIS", "OLD"}), "watch");
    EXPECT_EQ(sign_ins_in(receiver), test.expected);
  }
}

// Alice's encrypted session runs; her other devices and Bob's sign in meanwhile.
class NewSignInSession : public ::testing::Test {
 protected:
  void SetUp() override { account::testing::register_alice_and_bob(server_); }
  // The session is signed out first, while the clients it works with still exist.
  void TearDown() override {
    sign_out();
    devices_.reset();
  }

  template <class T>
  T run(rt::Task<T> task) {
    // Blocks the test thread until the task is done, and `get()` rethrows whatever the task threw.
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

  std::expected<records::SessionStart, std::string> start(const std::shared_ptr<matrix::Client>& client) {
    SessionDeps deps{state::testing::shared_host(host_),
                     messages_,
                     pool_.get_executor(),
                     clock_,
                     SupervisorOptions{.request_timeout = 100ms},
                     std::make_shared<testing::NoRoomUpkeep>()};
    return run(start_session(brelk_, client, deps));
  }

  template <class F>
  auto with_state(F read) {
    // The state is read in a task on the pool, and the result comes back by value through `run`.
    return run(testing::read_state(brelk_, std::move(read)));
  }

  std::shared_ptr<state::SessionTasks> sign_out() { return run(testing::sign_out_session(brelk_)); }

  // The session's sync rounds run on real requests.
  template <class F>
  bool eventually(F ready) {
    return testing::poll_until([&] { return with_state(ready); }, 1000);
  }

  SignIns new_devices() {
    return with_state([](state::AppState& s) { return s.new_devices; });
  }

  // Members are destroyed in reverse order. `devices_` is built from `server_` and `pool_`, so it
  // has to be declared after them.
  homeserver::Server server_;
  boost::asio::thread_pool pool_{4};
  // Optional so that a test can destroy all devices midway; the reset in `TearDown` then does
  // nothing.
  std::optional<account::testing::EncryptedDevices> devices_{std::in_place, server_, pool_};
  rt::VirtualClock clock_;
  state::Brelk brelk_ = state::make_brelk();
  std::shared_ptr<testing::RecordingHost> host_ = std::make_shared<testing::RecordingHost>();
  std::shared_ptr<testing::RecordingMessages> messages_ = std::make_shared<testing::RecordingMessages>();
};

TEST_F(NewSignInSession, ASecondDeviceOfTheAccountIsReportedOnceAndReachesTheSnapshot) {
  auto& alice = devices_->sign_in("alice", "alice-pw", "Desk");
  ASSERT_TRUE(start(alice.client));

  // Signed in after the session has started, so the phone is not among the devices the watch
  // begins with.
  auto& phone = devices_->sign_in("alice", "alice-pw", "Phone");
  const std::string phone_id = phone.client->session()->device_id;
  ASSERT_TRUE(eventually([](state::AppState& s) { return !s.new_devices.empty(); }));
  EXPECT_EQ(new_devices(), (SignIns{{phone_id, "Phone"}}));
  // The next sign-in's device list names the phone again: only the newcomer is reported.
  auto& laptop = devices_->sign_in("alice", "alice-pw", "Laptop");
  const std::string laptop_id = laptop.client->session()->device_id;
  // Waits for two or more entries, and the exact comparison that follows fails if the phone was
  // listed a second time.
  ASSERT_TRUE(eventually([](state::AppState& s) { return s.new_devices.size() >= 2; }));
  EXPECT_EQ(new_devices(), (SignIns{{phone_id, "Phone"}, {laptop_id, "Laptop"}}));
  // One notification for each reported device.
  EXPECT_EQ(with_state([&](state::AppState&) { return messages_->notifications.size(); }), 2u);

  snapshot::Snapshot built;
  with_state([&](state::AppState& s) { snapshot::annotate_snapshot(s, "unknown", built); });
  // The snapshot lists the devices in the order they were reported.
  EXPECT_EQ(built.record["newDevices"],
            (json::array({{{"id", phone_id}, {"name", "Phone"}}, {{"id", laptop_id}, {"name", "Laptop"}}})));
}

TEST_F(NewSignInSession, DevicesKnownAtTheStartAndDevicesOfOthersAreNotReported) {
  auto& alice = devices_->sign_in("alice", "alice-pw", "Desk");
  auto& bob = devices_->sign_in("bob", "bob-pw", "Bob's desk");
  // The shared room is what ties the two accounts together.
  auto room = run(alice.client->create_room(json{{"invite", {"@bob:localhost"}}}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(run(bob.client->join(*room)));
  (void)devices_->sign_in("alice", "alice-pw", "Laptop");  // before the session starts
  // Alice follows Bob's devices, so his next sign-in reaches her as a device-list update.
  auto updates = alice.encryption->subscribe_device_updates();
  ASSERT_TRUE(run(alice.encryption->query_devices("@bob:localhost")));
  ASSERT_TRUE(start(alice.client));

  auto& bob_phone = devices_->sign_in("bob", "bob-pw", "Bob's phone");
  const std::string bob_phone_id = bob_phone.client->session()->device_id;
  // Wait until Alice's device has taken in Bob's new device.
  bool seen = false;
  // Each turn waits for one item. Updates that name only Bob's first device are passed over,
  // because the id has to be that of his new phone.
  for (int i = 0; i < 1000 && !seen; ++i) {
    auto item = run(updates.receive());
    if (auto* update = std::get_if<std::shared_ptr<const DeviceListUpdate>>(&item)) {
      auto bobs = (*update)->new_devices.find("@bob:localhost");
      seen = bobs != (*update)->new_devices.end() && bobs->second.size() == 1 &&
             bobs->second.front().device_id == bob_phone_id;
      // The update also names whose keys the query asked for.
      EXPECT_TRUE(!seen || (*update)->queried.contains("@bob:localhost"));
    }
  }
  ASSERT_TRUE(seen);
  // A later own sign-in is reported after anything Bob's could have caused: only it may show.
  auto& tablet = devices_->sign_in("alice", "alice-pw", "Tablet");
  const std::string tablet_id = tablet.client->session()->device_id;
  ASSERT_TRUE(eventually([](state::AppState& s) { return !s.new_devices.empty(); }));
  // Neither Alice's laptop, signed in before the start, nor Bob's phone may show up here.
  EXPECT_EQ(new_devices(), (SignIns{{tablet_id, "Tablet"}}));
  EXPECT_EQ(with_state([&](state::AppState&) { return messages_->notifications.size(); }), 1u);
}

TEST_F(NewSignInSession, TheWatchEndsWithTheSession) {
  auto& alice = devices_->sign_in("alice", "alice-pw", "Desk");
  // The watch is started directly, without `start_session`, so it is the only task counted here.
  auto tasks = std::make_shared<state::SessionTasks>(pool_.get_executor());
  auto [events, receiver] = rt::unbounded<state::ClientEvent>();
  auto watch = spawn_live_user_task(*tasks, alice.client, events);
  ASSERT_FALSE(watch.finished());
  EXPECT_EQ(tasks->running(), 1u);

  tasks->end();
  // `join_all` waits until the ended task has really stopped; only then are the checks below
  // settled.
  run(tasks->join_all());
  EXPECT_TRUE(watch.finished());
  EXPECT_EQ(tasks->running(), 0u);
}

TEST_F(NewSignInSession, TheWatchEndsWhenTheEncryptionGoesAway) {
  state::SessionTasks tasks(pool_.get_executor());
  auto [events, receiver] = rt::unbounded<state::ClientEvent>();
  // Without encryption there is nothing to watch.
  EXPECT_TRUE(spawn_live_user_task(tasks, nullptr, events).finished());

  auto& alice = devices_->sign_in("alice", "alice-pw", "Desk");
  auto watch = spawn_live_user_task(tasks, alice.client, events);
  ASSERT_FALSE(watch.finished());
  devices_.reset();  // the client and its encryption
  // This returns only because the watch keeps a weak pointer: the updates end once the encryption
  // is destroyed. A strong one would leave the test waiting here.
  run(watch.join());
  EXPECT_EQ(tasks.running(), 0u);
}

}  // namespace
}  // namespace brelk::session
