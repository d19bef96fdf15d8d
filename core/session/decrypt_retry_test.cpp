#include <gtest/gtest.h>

#include <thread>

#include "core/session/live_handlers.h"
#include "core/session/test_hooks.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::session {
namespace {

using matrix::json;
using namespace std::chrono_literals;

// Decrypts on the third attempt; before that the key is missing.
class LateKeyHost final : public testing::RecordingHost {
 public:
  rt::Task<Decrypted> decrypt_event(std::shared_ptr<matrix::Client>, std::string, json event) override {
    if (++attempts < 3) {
      co_return Decrypted{};
    }
    json clear = event;
    clear["type"] = "m.room.message";
    clear["content"] = {{"msgtype", "m.text"}, {"body", "secret"}};
    co_return Decrypted{clear, false};
  }
  std::atomic<int> attempts{0};
};

TEST(DecryptRetry, AMissingKeyGivesOneFinalNoticeThenTheMessageWhenItDecrypts) {
  homeserver::Server server;
  matrix::testing::TestAccounts accounts(server);
  auto alice = accounts.signed_in("alice");
  auto room = accounts.run(alice->create_room(json::object()));
  ASSERT_TRUE(room);
  auto id =
      accounts.run(alice->send_event(*room, "m.room.encrypted", json{{"algorithm", "m.megolm.v1.aes-sha2"}}));
  ASSERT_TRUE(id);

  rt::VirtualClock clock;
  auto host = std::make_shared<LateKeyHost>();
  auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
  state::SessionTasks tasks(accounts.pool().get_executor());
  auto task = tasks.spawn(run_decrypt_retry_task(alice, *room, *id, sender, host, clock), "retry");
  auto sleeping = [&] {
    for (int i = 0; i < 5000 && clock.sleepers() == 0; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    return clock.sleepers() == 1;
  };

  ASSERT_TRUE(sleeping());
  clock.advance(3s);
  auto first = accounts.run(receiver.receive());
  ASSERT_TRUE(first);
  auto* notice = std::get_if<state::UndecryptableEvent>(&*first);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->final);
  EXPECT_EQ(notice->sender, "@alice:localhost");

  ASSERT_TRUE(sleeping());
  clock.advance(10s);
  ASSERT_TRUE(sleeping());  // the second attempt found no key and told nobody again
  EXPECT_EQ(host->attempts.load(), 2);
  EXPECT_FALSE(receiver.try_receive());

  clock.advance(30s);
  auto second = accounts.run(receiver.receive());
  ASSERT_TRUE(second);
  auto* message = std::get_if<state::MessageEvent>(&*second);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, "secret");
  EXPECT_TRUE(message->encrypted);
  accounts.run(task.join());
  EXPECT_EQ(tasks.running(), 0u);
}

}  // namespace
}  // namespace brelk::session
