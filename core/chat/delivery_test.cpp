/*
 * Runs deliveries against a test homeserver, with a clock that moves only when a test advances it.
 * A typical test queues a text, starts its delivery in the background and waits for the update
 * pushed at the end of the attempt, then checks the item, the timeline bob sees and the message
 * cache. A pending retry shows as a sleeper on the clock, and it has to be asleep before the time
 * is moved. Updates are counted from the start of the test, so the third wait asks for three in
 * total.
 */
#include "core/chat/delivery.h"

#include "core/chat/test_support.h"
#include "core/state/outbox_commands.h"

namespace brelk::chat {
namespace {

using homeserver::Fault;
using state::OutboxStatus;
using namespace std::chrono_literals;

class DeliveryTest : public testing::ChatWorld {
 protected:
  // Queues a text as the send command does and answers whether it is to be delivered now.
  state::OutboxChange queue(const std::string& text, std::string id = state::new_local_id()) {
    return with_state([&](state::AppState& state) {
      auto change = state::queue_message(state, {room_, text, std::nullopt, std::nullopt, std::nullopt}, id,
                                         state::now_ms());
      EXPECT_TRUE(change) << change.error().chain_text();
      return *change;
    });
  }

  // Answers a copy, which stays readable while a delivery changes the outbox; nullopt once the
  // item is gone.
  std::optional<state::OutboxItem> item(const std::string& id) {
    return with_state([&](state::AppState& state) -> std::optional<state::OutboxItem> {
      for (const auto& candidate : state.outbox) {
        if (candidate.id == id) {
          return candidate;
        }
      }
      return std::nullopt;
    });
  }

  void set_status(const std::string& word) {
    with_state([&](state::AppState& state) {
      records::SyncStatus status;
      status.state = word;
      state.sync_status = status;
      return 0;
    });
  }

  // Waits until the item has failed once more and its retry task sleeps; answers that sleep.
  rt::Clock::Duration next_retry_wait() {
    EXPECT_TRUE(testing::eventually([&] { return clock_.sleepers() == 1; }));
    auto deadline = clock_.next_deadline();
    // The clock has stood still since the failure, so the difference is the whole delay.
    return deadline ? *deadline - clock_.now() : rt::Clock::Duration::zero();
  }

  // Needs a sleeper, since the deadline is dereferenced unchecked: call next_retry_wait first.
  void fire_retry() { clock_.advance(*clock_.next_deadline() - clock_.now()); }

  // The fault is used up after `times` requests and later sends go through. The default 502 is a
  // retryable failure, a 403 is not.
  void fail_sends(int times, int status = 502) {
    server_.add_fault(
        Fault{.kind = Fault::Kind::status, .path_contains = "/send/", .status = status, .times = times});
  }
};

TEST_F(DeliveryTest, SentMessageLeavesTheOutboxAndJoinsTheRoomCache) {
  auto change = queue("hello");
  ASSERT_TRUE(change.deliver);
  start_delivery(env_, change.id);
  // The update is pushed after the item was removed and cached, so the checks below do not race
  // with the delivery.
  ASSERT_TRUE(updates_->wait_for(1));

  EXPECT_FALSE(item(change.id));
  EXPECT_EQ(timeline_bodies(*bob_), std::vector<std::string>{"hello"});
  auto cached = with_state([&](state::AppState& state) { return state.messages[room_]; });
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_TRUE(cached[0].id.starts_with("$"));
  EXPECT_EQ(cached[0].author, "@alice:localhost");
  EXPECT_EQ(cached[0].text, "hello");
  EXPECT_EQ(with_state([&](state::AppState&) { return neighbours_->cleared_marks; }),
            std::vector<std::string>{room_});
}

// Four failures leave the count at 4, one below the limit, so a fifth attempt is still made, and
// it succeeds.
TEST_F(DeliveryTest, RetriesAfterTwoFourEightAndFifteenSecondsThenDeliversOnce) {
  fail_sends(4);
  auto change = queue("persistent");
  start_delivery(env_, change.id);
  std::vector<rt::Clock::Duration> waits;
  for (int failure = 1; failure <= 4; ++failure) {
    // Each attempt pushes one update, so update n means that attempt n is over.
    ASSERT_TRUE(updates_->wait_for(failure));
    waits.push_back(next_retry_wait());
    auto queued = item(change.id);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->status, OutboxStatus::queued);
    EXPECT_EQ(queued->attempts, static_cast<std::uint32_t>(failure));
    // The error text is stored only with a final failure; an item waiting for its retry shows
    // none.
    EXPECT_EQ(queued->error, "");
    fire_retry();
  }
  ASSERT_TRUE(updates_->wait_for(5));
  EXPECT_EQ(waits, (std::vector<rt::Clock::Duration>{2s, 4s, 8s, 15s}));
  EXPECT_FALSE(item(change.id));
  EXPECT_EQ(timeline_bodies(*bob_), std::vector<std::string>{"persistent"});
}

TEST_F(DeliveryTest, FifthFailureIsFinalWithTheFullErrorText) {
  fail_sends(5);
  auto change = queue("doomed");
  start_delivery(env_, change.id);
  for (int failure = 1; failure <= 4; ++failure) {
    ASSERT_TRUE(updates_->wait_for(failure));
    // Called for its waiting, not its answer: the retry must be asleep before the clock moves.
    next_retry_wait();
    fire_retry();
  }
  ASSERT_TRUE(updates_->wait_for(5));
  auto failed = item(change.id);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, OutboxStatus::failed);
  EXPECT_EQ(failed->attempts, 5u);
  EXPECT_EQ(failed->error, "send: [502 / M_UNKNOWN] Injected failure");
  // Nothing sleeps any more, so no sixth attempt is planned.
  EXPECT_EQ(clock_.sleepers(), 0u);
}

TEST_F(DeliveryTest, NonRetryableFailuresAreFinalAtOnceAndDoNotWakeTheSupervisor) {
  int wakes = 0;
  with_state([&](state::AppState& state) {
    // Counts the wake-ups in place of a running supervisor.
    state.sync_task = state::SyncTask{{}, [&wakes] { ++wakes; }};
    return 0;
  });
  // With an empty directory the room is refused as unknown, which no retry could mend, so the
  // first failure is final.
  rooms_->known.clear();
  auto unknown = queue("nowhere");
  start_delivery(env_, unknown.id);
  ASSERT_TRUE(updates_->wait_for(1));
  EXPECT_EQ(item(unknown.id)->status, OutboxStatus::failed);
  EXPECT_EQ(item(unknown.id)->error, "unknown room " + room_);
  EXPECT_EQ(wakes, 0);

  rooms_->known = {room_};
  // Here the server itself refuses. The item fails on its first attempt, although the limit of 5
  // is far off.
  fail_sends(1, 403);
  auto forbidden = queue("refused");
  start_delivery(env_, forbidden.id);
  ASSERT_TRUE(updates_->wait_for(2));
  EXPECT_EQ(item(forbidden.id)->status, OutboxStatus::failed);
  EXPECT_EQ(wakes, 0);

  // The counterpart: a 502 queues the item again and wakes the supervisor once.
  fail_sends(1, 502);
  auto flaky = queue("flaky");
  start_delivery(env_, flaky.id);
  ASSERT_TRUE(updates_->wait_for(3));
  EXPECT_EQ(item(flaky.id)->status, OutboxStatus::queued);
  EXPECT_EQ(wakes, 1);
  // The wake function refers to the local `wakes`, so it must leave the state before the test
  // returns.
  with_state([](state::AppState& state) {
    state.sync_task.reset();
    return 0;
  });
}

TEST_F(DeliveryTest, ALostReplyIsRetriedUnderTheSameTransactionAndLandsOnce) {
  // The server takes the event but the answer never comes, on a fresh connection too.
  server_.add_fault(Fault{.kind = Fault::Kind::lose_reply, .path_contains = "/send/", .times = 2});
  auto change = queue("exactly once");
  start_delivery(env_, change.id);
  ASSERT_TRUE(updates_->wait_for(1));
  // How many attempts the two lost replies use up depends on how often the client itself repeats a
  // request, so the loop runs until the item is gone, up to the fourth update.
  for (int update = 2; item(change.id) && update <= 4; ++update) {
    EXPECT_EQ(item(change.id)->status, OutboxStatus::queued);
    next_retry_wait();
    fire_retry();
    ASSERT_TRUE(updates_->wait_for(update));
  }
  EXPECT_FALSE(item(change.id));
  // The server took the event more than once, but under one transaction id, so bob sees it once.
  EXPECT_EQ(timeline_bodies(*bob_), std::vector<std::string>{"exactly once"});
}

TEST_F(DeliveryTest, MessagesQueuedWhileTheServerIsDownGoOutOnceWhenItReturns) {
  auto tasks = std::make_shared<state::SessionTasks>(pool_.get_executor());
  // A copy of the environment with its own task group, whose running count tells when the retry
  // has finished.
  auto tracked = std::make_shared<Env>(*env_);
  tracked->tasks = tasks;
  env_ = tracked;
  // The server stops answering: the first send fails, the supervisor reports it down.
  server_.add_fault(Fault{.kind = Fault::Kind::drop, .times = -1});
  auto first = queue("before the outage");
  start_delivery(env_, first.id);
  ASSERT_TRUE(updates_->wait_for(1));
  set_status("server_down");
  auto second = queue("during the outage");
  // With the server reported down the message is only queued, and nobody is asked to deliver it.
  EXPECT_FALSE(second.deliver);

  // The retry timer fires while the server is still down: the item waits for the flush.
  next_retry_wait();
  fire_retry();
  // The woken retry must have decided before the connection returns, or it sends the item itself.
  EXPECT_TRUE(testing::eventually([&] { return tasks->running() == 0; }));
  ASSERT_TRUE(item(first.id));
  EXPECT_EQ(item(first.id)->status, OutboxStatus::queued);
  // Still the one update of the first attempt: a retry that finds the connection down pushes none.
  EXPECT_EQ(updates_->count(), 1);

  server_.clear_faults();
  set_status("online");
  // The flush takes both items in one task, in outbox order; theirs are the second and third
  // updates.
  EXPECT_EQ(run(flush_outbox(env_)), 2u);
  ASSERT_TRUE(updates_->wait_for(3));
  EXPECT_TRUE(with_state([](state::AppState& state) { return state.outbox.empty(); }));
  EXPECT_EQ(timeline_bodies(*bob_), (std::vector<std::string>{"before the outage", "during the outage"}));
}

TEST_F(DeliveryTest, AMessageInterruptedByARestartIsSentAgainWithoutADuplicate) {
  // First run: the message reaches the server, then the program ends before it learns so.
  auto change = queue("survives a restart");
  // Kept for the second run, which has to come back as the same user and device.
  auto session = *alice_->session();
  // Saved before any delivery was started, so the file holds the message as an interrupted program
  // would leave it.
  with_state([](state::AppState& state) {
    state::save_outbox(state);
    return 0;
  });
  // Sent directly through the client with the item's id as transaction id, as a delivery would,
  // but the outbox never hears of it.
  auto landed = run(alice_->send_event(
      room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "survives a restart"}}, change.id));
  ASSERT_TRUE(landed);
  // And a second one that was still queued when the program ended.
  set_status("offline");
  auto queued = queue("queued at exit");
  with_state([](state::AppState& state) {
    state::save_outbox(state);
    return 0;
  });

  // Second run: a fresh state, the saved session restored, the outbox loaded and flushed.
  auto restarted = state::make_brelk();
  auto env = make_env(restarted);
  // From here on the helpers work on the new state.
  brelk_ = restarted;
  auto loaded = with_state([&](state::AppState& state) {
    // Needed before the flush, because a delivery without a client ends at once.
    state.client = client_for(session);
    return state.outbox_files->load(session.user_id, session.device_id, state.outbox);
  });
  ASSERT_EQ(loaded, 2u);
  // Loading makes the interrupted item "queued", the status a flush picks up.
  EXPECT_EQ(item(change.id)->status, OutboxStatus::queued);
  EXPECT_EQ(with_state([&](state::AppState& state) { return flush_outbox_now(env, state); }), 2u);
  ASSERT_TRUE(updates_->wait_for(2));
  EXPECT_TRUE(with_state([](state::AppState& state) { return state.outbox.empty(); }));
  EXPECT_EQ(timeline_bodies(*bob_), (std::vector<std::string>{"survives a restart", "queued at exit"}));
  auto cached = with_state([&](state::AppState& state) { return state.messages[room_]; });
  ASSERT_EQ(cached.size(), 2u);
  // The repeat was answered with the id of the event already there, so the server saw the same
  // transaction.
  EXPECT_EQ(cached[0].id, *landed);
}

TEST_F(DeliveryTest, APendingRetryEndsWithTheSession) {
  auto tasks = std::make_shared<state::SessionTasks>(pool_.get_executor());
  // The delivery binds its environment to the session's tasks, so its retry is started among
  // these.
  with_state([&](state::AppState& state) {
    state.session_tasks = tasks;
    return 0;
  });
  fail_sends(1);
  auto change = queue("never retried");
  start_delivery(env_, change.id);
  ASSERT_TRUE(updates_->wait_for(1));
  next_retry_wait();
  ASSERT_EQ(tasks->running(), 1u);
  tasks->end();
  // The clock was not advanced, so the sleep ended by cancellation and not by reaching its
  // deadline.
  EXPECT_TRUE(testing::eventually([&] { return tasks->running() == 0 && clock_.sleepers() == 0; }));
}

TEST_F(DeliveryTest, ItemsGoneOrSignedOutOrWithABadRoomAreLeftAlone) {
  // No item has this id, so the attempt ends under its first lock.
  run(deliver_outbox_item(env_, "brelk-unknown"));
  auto bad = with_state([](state::AppState& state) {
    state::OutboxItem item;
    item.id = "brelk-bad";
    // Matrix room ids begin with "!", so this one does not parse and no request is made.
    item.room = "room-without-sigil";
    state.outbox.push_back(item);
    return item.id;
  });
  run(deliver_outbox_item(env_, bad));
  // The status the item was created with: the attempt neither marked it failed nor pushed an
  // update.
  EXPECT_EQ(item(bad)->status, OutboxStatus::sending);
  EXPECT_EQ(updates_->count(), 0);
}

TEST_F(DeliveryTest, SendSpeedMovesOnlineAndSlow) {
  struct Case {
    std::optional<std::string> before;
    rt::Clock::Duration elapsed;
    std::optional<std::string> after;
  };
  // Exactly 6 s keeps "online" and one nanosecond more makes it "slow". Without a status a slow
  // send sets "slow", while a quick one sets nothing. "offline" survives a slow send and
  // "server_down" a quick one.
  const std::vector<Case> cases = {
      {"online", 6s, "online"},         {"online", 6500ms, "slow"},         {"slow", 1s, "online"},
      {"offline", 7s, "offline"},       {"server_down", 1s, "server_down"}, {std::nullopt, 7s, "slow"},
      {std::nullopt, 1s, std::nullopt}, {"online", 6s + 1ns, "slow"},
  };
  for (const auto& c : cases) {
    state::AppState state;
    if (c.before) {
      state.sync_status = records::SyncStatus{*c.before};
    }
    record_send_speed(state, c.elapsed);
    ASSERT_EQ(state.sync_status.has_value(), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(state.sync_status->state, *c.after);
    }
  }
}

TEST_F(DeliveryTest, AVoiceNoteIsUploadedAndSentWithItsMarkers) {
  const std::string id = state::new_local_id();
  with_state([&](state::AppState& state) {
    // Placed in the outbox directly, since the queue helper takes only text.
    state::OutboxItem item;
    item.id = id;
    item.room = room_;
    item.reply_to = "$earlier";
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(3000, 7));
    item.file =
        state::OutboxFile{records::FileMeta{"note.ogg",
                                            3000,
                                            "audio/ogg",
                                            "audio",
                                            {{"voice", true}, {"duration", 1500}, {"waveform", {1, 2}}}},
                          bytes};
    state.outbox.push_back(item);
    return 0;
  });
  start_delivery(env_, id);
  ASSERT_TRUE(updates_->wait_for(1));
  EXPECT_FALSE(item(id));
  auto page = run(bob_->messages(room_, std::nullopt, "b", 1));
  ASSERT_TRUE(page);
  const json content = (*page)["chunk"][0]["content"];
  EXPECT_EQ(content["msgtype"], "m.audio");
  EXPECT_EQ(content["body"], "note.ogg");
  EXPECT_TRUE(content["url"].get<std::string>().starts_with("mxc://"));
  // Duration and waveform move into the audio block, but the voice marker does not appear in it;
  // the cached message below keeps it.
  EXPECT_EQ(content["org.matrix.msc1767.audio"], json({{"duration", 1500}, {"waveform", {1, 2}}}));
  EXPECT_EQ(content["m.relates_to"]["m.in_reply_to"]["event_id"], "$earlier");
  auto progress = app_.events("brelk://progress");
  // The clock stands still during the upload, so only the first count and the one reaching the
  // total pass the 200 ms limit.
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress.back().second, json({{"id", id}, {"sent", 3000}, {"total", 3000}}));
  auto cached = with_state([&](state::AppState& state) { return state.messages[room_]; });
  ASSERT_EQ(cached.size(), 1u);
  ASSERT_TRUE(cached[0].file);
  EXPECT_EQ(cached[0].file->extra["voice"], true);
  EXPECT_EQ(cached[0].reply_to, "$earlier");
}

TEST_F(DeliveryTest, UploadProgressIsThrottledButTheFirstAndLastAlwaysGo) {
  const auto events = [&] { return app_.events("brelk://progress").size(); };
  UploadProgressEvents progress(env_, "brelk1");
  // Goes out at 0 ms. The 10 that follows is held, and a task sleeps until 201 ms.
  progress(0, 100);
  progress(10, 100);
  // The task must be asleep before the clock moves, or it would measure its wait from the later
  // time.
  ASSERT_TRUE(testing::eventually([&] { return clock_.sleepers() == 1; }));
  clock_.advance(150ms);
  // At 150 ms this replaces the held 10 and starts no second task. At 210 ms the task has woken
  // and sends 20.
  progress(20, 100);
  clock_.advance(60ms);  // the newest count held back goes out when the 200 ms are over
  ASSERT_TRUE(testing::eventually([&] { return events() == 2; }));
  progress(30, 100);
  ASSERT_TRUE(testing::eventually([&] { return clock_.sleepers() == 1; }));
  // Reaches the total, so it passes at once and drops the held 30.
  progress(100, 100);
  clock_.advance(1s);  // the end went out: nothing older follows it
  ASSERT_TRUE(testing::eventually([&] { return clock_.sleepers() == 0; }));
  std::vector<std::uint64_t> sent;
  for (const auto& [name, payload] : app_.events("brelk://progress")) {
    EXPECT_EQ(payload["id"], "brelk1");
    sent.push_back(payload["sent"]);
  }
  // 10 was replaced and 30 dropped, so neither appears.
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{0, 20, 100}));
}

TEST_F(DeliveryTest, AnUploadWhoseBytesStopMovingShowsWhatWasSentNotTheStart) {
  // The bytes a stalled server left in the socket buffers are counted in the first moments, and no
  // further count comes while it does not read.
  UploadProgressEvents progress(env_, "brelk1");
  progress(0, 1000);
  progress(300, 1000);
  ASSERT_TRUE(testing::eventually([&] { return clock_.sleepers() == 1; }));
  // Replaces the held 300. No call follows, so only the sleeping task can still send it.
  progress(400, 1000);
  clock_.advance(10s);
  ASSERT_TRUE(testing::eventually([&] { return app_.events("brelk://progress").size() == 2; }));
  std::vector<std::uint64_t> sent;
  for (const auto& [name, payload] : app_.events("brelk://progress")) {
    sent.push_back(payload["sent"]);
  }
  // The second event comes from that task alone and carries the newest count.
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{0, 400}));
}

}  // namespace
}  // namespace brelk::chat
