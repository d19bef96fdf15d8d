/*
 * Drives the decrypt retry task against a homeserver held by the fixture, with one encrypted
 * device each for Alice and Bob. One test reads the task's channel directly, the other lets the
 * client event pump carry the result into the app state. Virtual time moves only when a test
 * advances it, so the steps have a fixed order: wait until the task sleeps, sync Alice if she
 * should have the key, advance the clock, then read the result.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

#include "core/account/session/encrypted_devices.h"
#include "core/session/client_event_pump.h"
#include "core/session/live_handlers.h"
#include "core/session/test_hooks.h"

namespace brelk::session {
namespace {

using matrix::json;
using namespace std::chrono_literals;

// Bob writes in an encrypted room; the room key reaches Alice's device only when it syncs.
class DecryptRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    account::testing::register_alice_and_bob(server_);
    alice_ = &devices_.sign_in("alice", "alice-pw");
    bob_ = &devices_.sign_in("bob", "bob-pw");
    auto room =
        run(alice_->client->create_room(json{{"invite", {"@bob:localhost"}},
                                             {"initial_state",
                                              {{{"type", "m.room.encryption"},
                                                {"state_key", ""},
                                                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}}));
    ASSERT_TRUE(room) << room.error().chain_text();
    room_ = *room;
    ASSERT_TRUE(run(bob_->client->join(room_)));
  }
  void TearDown() override {
    tasks_.end();
    run(tasks_.join_all());
  }

  // Runs the coroutine on pool_ and blocks the caller until it ends; an exception thrown in it
  // comes out of get(). Calling this from a pool thread would hold one of the four threads during
  // the wait.
  template <class T>
  T run(rt::Task<T> task) {
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

  // The retry task sleeps on the virtual clock before its next attempt.
  bool sleeping() {
    // Gives up after 5000 naps of 1 ms, so a stuck task fails the test instead of hanging it. More
    // than one sleeper also counts as failure, since an advance could then wake something besides
    // the retry.
    for (int i = 0; i < 5000 && clock_.sleepers() == 0; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    return clock_.sleepers() == 1;
  }

  homeserver::Server server_;
  boost::asio::thread_pool pool_{4};
  account::testing::EncryptedDevices devices_{server_, pool_};
  account::testing::EncryptedDevice* alice_ = nullptr;
  account::testing::EncryptedDevice* bob_ = nullptr;
  std::string room_;
  // Retry tasks hold this clock by reference, so it is declared before tasks_ and destroyed after
  // it.
  rt::VirtualClock clock_;
  state::SessionTasks tasks_{pool_.get_executor()};
};

TEST_F(DecryptRetry, AMissingKeyGivesOneFinalNoticeThenTheMessageWhenTheKeyArrives) {
  auto id = run(
      bob_->encryption->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "secret"}}));
  ASSERT_TRUE(id) << id.error().chain_text();

  auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
  auto task = tasks_.spawn(run_decrypt_retry_task(alice_->client, room_, *id, sender, clock_), "retry");

  ASSERT_TRUE(sleeping());
  clock_.advance(3s);
  auto first = run(receiver.receive());
  ASSERT_TRUE(first);
  auto* notice = std::get_if<state::UndecryptableEvent>(&*first);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->final);
  EXPECT_EQ(notice->event_id, *id);
  EXPECT_EQ(notice->sender, "@bob:localhost");

  ASSERT_TRUE(sleeping());
  clock_.advance(10s);
  // Sleeping again shows that the attempt is over; without this wait the empty channel below could
  // just mean that it had not run yet.
  ASSERT_TRUE(sleeping());  // the second attempt found no key and told nobody again
  EXPECT_FALSE(receiver.try_receive());

  devices_.sync(*alice_);  // the room key arrives
  clock_.advance(30s);
  auto second = run(receiver.receive());
  ASSERT_TRUE(second);
  auto* message = std::get_if<state::MessageEvent>(&*second);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->event_id, *id);
  EXPECT_EQ(message->text, "secret");
  EXPECT_TRUE(message->encrypted);
  // The task returns once it has sent the message, so this join needs no further advance of the
  // clock.
  run(task.join());
  EXPECT_EQ(tasks_.running(), 0u);
}

TEST_F(DecryptRetry, TheDecryptedMessageReachesTheMessageList) {
  auto id = run(
      bob_->encryption->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "later"}}));
  ASSERT_TRUE(id) << id.error().chain_text();
  auto brelk = state::make_brelk();
  auto messages = std::make_shared<testing::RecordingMessages>();
  auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
  tasks_.spawn(run_client_event_pump(brelk, std::move(receiver),
                                     state::testing::shared_host(std::make_shared<testing::RecordingHost>()),
                                     messages),
               "pump");
  auto task = tasks_.spawn(run_decrypt_retry_task(alice_->client, room_, *id, sender, clock_), "retry");

  ASSERT_TRUE(sleeping());
  // With the key synced before the first wait ends, the first attempt already decrypts and no
  // final notice precedes the message.
  devices_.sync(*alice_);
  clock_.advance(3s);
  run(task.join());
  std::vector<state::MessageRecord> list;
  // The join only proves that the message was sent. The pump applies it in its own task, so the
  // state has to be polled.
  ASSERT_TRUE(testing::poll_until([&] {
    list = run(testing::read_state(brelk, [&](state::AppState& s) { return s.messages[room_]; }));
    return !list.empty();
  }));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().id, *id);
  EXPECT_EQ(list.front().text, "later");
}

}  // namespace
}  // namespace brelk::session
