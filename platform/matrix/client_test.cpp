/*
 * Drives the Matrix client against an in-process homeserver and checks what callers get back:
 * values, error text, waits and delivered events. The fixture registers two users, runs each
 * coroutine on a thread pool and blocks on its future, so a test reads as straight-line code.
 * Tests steer the server from outside the client, by changing its world or adding faults, then
 * compare the outcome with the request log or the recorded waits. Sync tests put a Syncer between
 * a client, a sink that keeps the token and a table of handlers.
 */
#include "platform/matrix/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "base/env/env.h"
#include "platform/matrix/sync.h"
#include "testing/homeserver/server.h"

namespace brelk::matrix {
namespace {

namespace asio = boost::asio;
using homeserver::Fault;
using ::testing::ElementsAre;

// Records every wait instead of sleeping: the client's retries run in virtual time.
class RecordingSleep {
 public:
  // The returned function keeps a pointer to this object, so the recorder has to outlive each
  // client that was given it. The coroutine finishes at once, which makes a recorded wait cost no
  // real time. The lock is needed because waits are pushed from pool threads while the test thread
  // reads them.
  Sleep sleeper() {
    return [this](std::chrono::milliseconds wait) -> Task<void> {
      std::lock_guard lock(mutex_);
      waits_.push_back(wait);
      co_return;
    };
  }
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
};

// Keeps sync responses in memory, as the state store does on disk.
class MemorySink : public SyncSink {
 public:
  // An empty optional stands for a sink that has not seen a sync yet; after that it is the token
  // of the last response applied.
  Result<std::optional<std::string>> since_token() override { return since; }
  // The response and its token are stored together, so the token never runs ahead of the responses
  // kept here.
  Result<void> apply_sync(const json& response) override {
    responses.push_back(response);
    since = response["next_batch"].get<std::string>();
    return {};
  }
  std::optional<std::string> since;
  std::vector<json> responses;
};

// Member order matters: members are built from top to bottom and destroyed in reverse. The HTTP
// client is made from the pool's executor and so comes after the pool, and the server is still
// there while both of them go away. Clients made in a test body are locals, gone before any of
// these members.
class MatrixClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.with_world([](homeserver::World& world) {
      // Passwords follow the pattern name plus "-pw", which signed_in() relies on. Only alice has
      // an e-mail address, for the login by third-party identifier.
      world.register_user("alice", "alice-pw", "alice@example.org");
      world.register_user("bob", "bob-pw");
      return 0;
    });
  }

  // Blocks the calling thread until the coroutine ends on the pool; an exception thrown inside it
  // comes out of get(). A call that needs the test thread to act while it is in flight can't go
  // through here, which is why the virtual clock test spawns its own.
  template <class T>
  T run(Task<T> task) {
    return asio::co_spawn(pool_, std::move(task), asio::use_future).get();
  }

  // Each call is a fresh login with its own Client, while the HTTP client and the wait recorder
  // are shared by all of them. So waits() covers the whole test, not one client.
  std::unique_ptr<Client> signed_in(const std::string& name, RequestConfig config = {}) {
    auto client = std::make_unique<Client>(http_, server_.base_url(), config, sleep_.sleeper());
    Client::Identifier id;
    id.user = name;
    auto session = run(client->login_password(id, name + "-pw", "test device"));
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. The error text is evaluated only if the check fails.
    EXPECT_TRUE(session) << session.error().chain_text();
    return client;
  }

  // The clients must already be signed in as alice and bob: the invite names @bob:localhost, and
  // the join has to come after it. The room's name, "Plans", is read back by the state test.
  std::string shared_room(Client& alice, Client& bob) {
    auto room = run(alice.create_room(json{{"name", "Plans"}, {"invite", {"@bob:localhost"}}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    auto joined = run(bob.join(*room));
    EXPECT_TRUE(joined) << joined.error().chain_text();
    return *room;
  }

  env::ScopedSource no_proxy_{[](std::string_view) { return std::nullopt; }};
  homeserver::Server server_;
  asio::thread_pool pool_{4};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  RecordingSleep sleep_;
};

TEST_F(MatrixClientTest, PasswordLoginByUserAndByEmailThenWhoamiAndLogout) {
  auto alice = signed_in("alice");
  auto me = run(alice->whoami());
  ASSERT_TRUE(me);
  EXPECT_EQ((*me)["user_id"], "@alice:localhost");
  EXPECT_EQ((*me)["device_id"], alice->session()->device_id);

  // A second client signs in to the same account by e-mail address; the user id that comes back
  // shows that both identifiers lead to one user.
  Client by_mail(http_, server_.base_url(), {}, sleep_.sleeper());
  Client::Identifier mail{.kind = "m.id.thirdparty", .medium = "email", .address = "alice@example.org"};
  auto session = run(by_mail.login_password(mail, "alice-pw", "second device"));
  ASSERT_TRUE(session) << session.error().chain_text();
  EXPECT_EQ(session->user_id, "@alice:localhost");

  ASSERT_TRUE(run(alice->logout()));
  // Logout must also drop the session held by the client, not just end it on the server.
  EXPECT_FALSE(alice->session());
}

TEST_F(MatrixClientTest, MatrixErrorsCarryStatusCodeAndText) {
  Client client(http_, server_.base_url(), {}, sleep_.sleeper());
  // restore() installs a session without logging in, here with a token the server never issued, so
  // the first request to use it is the one refused.
  client.restore({"@alice:localhost", "DEV", "stale-token"});
  auto me = run(client.whoami());
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().message(), "[401 / M_UNKNOWN_TOKEN] Unknown access token");
  // The same status and errcode also come with a soft logout, so the client has to tell the two
  // cases apart by something other than the code.
  EXPECT_FALSE(client.soft_logged_out());

  Client::Identifier id;
  id.user = "alice";
  auto wrong = run(client.login_password(id, "nope", "x"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "[403 / M_FORBIDDEN] Invalid username or password");
}

TEST_F(MatrixClientTest, SoftLogoutIsNoticedAndClearedBySigningInAgain) {
  auto alice = signed_in("alice");
  // Copied while the session is live, because it is handed back at the next login to keep the same
  // device.
  const std::string device = alice->session()->device_id;
  server_.with_world([](homeserver::World& world) {
    world.soft_logout("@alice:localhost");
    return 0;
  });
  auto me = run(alice->whoami());
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().message(), "[401 / M_UNKNOWN_TOKEN] Access token has expired");
  // A soft logout ends the token but not the device: the flag tells the caller to sign in again
  // with the old device id. The login below must both return that id and clear the flag.
  EXPECT_TRUE(alice->soft_logged_out());
  Client::Identifier id;
  id.user = "alice";
  auto again = run(alice->login_password(id, "alice-pw", "test device", device));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->device_id, device);
  EXPECT_FALSE(alice->soft_logged_out());
  EXPECT_TRUE(run(alice->whoami()));
}

// Registration has to leave the client signed in: whoami() works right after it with no login in
// between.
TEST_F(MatrixClientTest, RegistersThroughTheDummyStage) {
  Client client(http_, server_.base_url(), {}, sleep_.sleeper());
  auto session = run(client.register_account("carol", "carol-pw", "laptop"));
  ASSERT_TRUE(session) << session.error().chain_text();
  EXPECT_EQ(session->user_id, "@carol:localhost");
  EXPECT_TRUE(run(client.whoami()));
}

TEST_F(MatrixClientTest, TwoUsersExchangeMessagesPageHistoryAndRedact) {
  auto alice = signed_in("alice");
  auto bob = signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  // Ids are kept in sending order, so sent[n] belongs to the message with body "m" plus n.
  std::vector<std::string> sent;
  for (int i = 0; i < 15; ++i) {
    auto id = run(alice->send_event(room, "m.room.message",
                                    json{{"msgtype", "m.text"}, {"body", "m" + std::to_string(i)}}));
    ASSERT_TRUE(id) << id.error().chain_text();
    sent.push_back(*id);
  }

  // With no start token and direction "b", paging starts at the newest event. A limit of 5 over m0
  // to m14 gives m14 down to m10, and the page's "end" token then continues at m9, with no overlap
  // and no gap.
  auto page = run(bob->messages(room, std::nullopt, "b", 5));
  ASSERT_TRUE(page) << page.error().chain_text();
  ASSERT_EQ((*page)["chunk"].size(), 5u);
  EXPECT_EQ((*page)["chunk"][0]["content"]["body"], "m14");
  auto older = run(bob->messages(room, (*page)["end"].get<std::string>(), "b", 5));
  ASSERT_TRUE(older);
  EXPECT_EQ((*older)["chunk"][0]["content"]["body"], "m9");

  // Both users have events in this room, so the sender filter has something to leave out: alice's
  // fifteen messages must not appear.
  auto only_bob = run(bob->messages(room, std::nullopt, "b", 50, json{{"senders", {"@bob:localhost"}}}));
  ASSERT_TRUE(only_bob);
  for (const auto& event : (*only_bob)["chunk"])
    EXPECT_EQ(event["sender"], "@bob:localhost");

  // Redaction keeps the event and strips its content, so fetching it by id still succeeds and
  // gives an empty content object.
  ASSERT_TRUE(run(alice->redact(room, sent[3], std::string("typo"))));
  auto redacted = run(bob->event(room, sent[3]));
  ASSERT_TRUE(redacted);
  EXPECT_TRUE((*redacted)["content"].empty());

  // The limit of 4 is shared between the two sides of the event, which leaves two events before
  // it.
  auto around = run(bob->context(room, sent[7], 4));
  ASSERT_TRUE(around);
  EXPECT_EQ((*around)["event"]["event_id"], sent[7]);
  EXPECT_EQ((*around)["events_before"].size(), 2u);
}

TEST_F(MatrixClientTest, StateWriteRefusedByPowerLevelsGivesStatusAndBody) {
  auto alice = signed_in("alice");
  auto bob = signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  // A refused state write is not an error Result: the call hands over the response, and the caller
  // must look at the status. Checking only the Result would take this 403 for success.
  auto refused = run(bob->send_state(room, "m.room.name", "", json{{"name", "mine"}}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(json::parse(refused->body)["errcode"], "M_FORBIDDEN");

  // Three outcomes are kept apart here: state that was never set gives a success holding an empty
  // optional, state that exists gives its content, and an unknown room gives an error.
  auto missing = run(bob->get_state(room, "m.room.topic", ""));
  ASSERT_TRUE(missing) << missing.error().chain_text();
  EXPECT_FALSE(missing->has_value());
  auto name = run(bob->get_state(room, "m.room.name", ""));
  ASSERT_TRUE(name && name->has_value());
  // Two dereferences are needed, one for the Result and one for the optional inside it.
  EXPECT_EQ((**name)["name"], "Plans");
  auto elsewhere = run(bob->get_state("!nope:localhost", "m.room.name", ""));
  EXPECT_FALSE(elsewhere);  // a refusal is an error, not "no such state"
}

TEST_F(MatrixClientTest, RateLimitWaitsTheServersTimeThenSucceeds) {
  auto alice = signed_in("alice");
  // Added after the sign-in and limited to /whoami, so the login is not touched. The single
  // recorded wait shows that the client took the server's 2500 ms instead of a backoff of its own,
  // and that the second try went through.
  server_.add_fault({.kind = Fault::Kind::rate_limit, .path_contains = "/whoami", .retry_after_ms = 2500});
  auto me = run(alice->whoami());
  ASSERT_TRUE(me) << me.error().chain_text();
  EXPECT_THAT(sleep_.waits(), ElementsAre(std::chrono::milliseconds(2500)));
}

TEST_F(MatrixClientTest, RateLimitWaitRunsOnTheVirtualClock) {
  // Declared before the client that sleeps on it, so it is destroyed after that client.
  rt::VirtualClock clock;
  Client alice(http_, server_.base_url(), RequestConfig{}, clock_sleep(clock));
  Client::Identifier id;
  id.user = "alice";
  ASSERT_TRUE(run(alice.login_password(id, "alice-pw", "test device")));
  server_.add_fault({.kind = Fault::Kind::rate_limit, .path_contains = "/whoami", .retry_after_ms = 2500});
  // Spawned without waiting: the request stops in its sleep until this thread moves the clock, so
  // blocking on the future here would never end.
  auto pending = asio::co_spawn(pool_, alice.whoami(), asio::use_future);
  // Waits in real time until the client has got its 429 and gone to sleep. Before that there is no
  // deadline to read, and an early advance would not count towards the wait.
  while (clock.sleepers() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(*clock.next_deadline() - clock.now(), std::chrono::milliseconds(2500));
  // The two steps add up to exactly 2500 ms. After 2499 the sleeper must still be there, and the
  // last millisecond reaches the deadline and lets the retry run.
  clock.advance(std::chrono::milliseconds(2499));
  EXPECT_EQ(clock.sleepers(), 1u);  // not a moment early
  clock.advance(std::chrono::milliseconds(1));
  auto me = pending.get();
  ASSERT_TRUE(me) << me.error().chain_text();
  EXPECT_EQ((*me)["user_id"], "@alice:localhost");
}

TEST_F(MatrixClientTest, RateLimitBeyondTheBackoffCapComesBackWithItsWait) {
  auto alice = signed_in("alice");
  // A wait of 60 s is over the cap, so the client returns the 429 at once and leaves the wait to
  // the caller. With the same default config 2500 ms is waited out, so the cap lies between the
  // two.
  server_.add_fault({.kind = Fault::Kind::rate_limit, .path_contains = "/whoami", .retry_after_ms = 60'000});
  auto me = run(alice->whoami());
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().message(), "[429 / M_LIMIT_EXCEEDED] Too Many Requests");
  ASSERT_TRUE(me.error().retry_after());
  // The stored wait is a variant inside an optional; std::get throws if it holds another
  // alternative than a duration. 60'000 ms and 60 s compare equal across units.
  EXPECT_EQ(std::get<std::chrono::nanoseconds>(*me.error().retry_after()), std::chrono::seconds(60));
  EXPECT_TRUE(sleep_.waits().empty());
}

TEST_F(MatrixClientTest, ServerErrorsBackOffThenGiveUpAfterTheRetries) {
  auto alice = signed_in("alice");
  // Five faults outlast the client's tries: it asks, waits 500 ms, asks, waits 1000 ms, asks a
  // third time and gives up. The error returned is the server's last answer, and no wait follows
  // the final try.
  server_.add_fault({.kind = Fault::Kind::status, .path_contains = "/whoami", .status = 503, .times = 5});
  auto me = run(alice->whoami());
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().message(), "[503 / M_UNKNOWN] Injected failure");
  EXPECT_THAT(sleep_.waits(), ElementsAre(std::chrono::milliseconds(500), std::chrono::milliseconds(1000)));
}

TEST_F(MatrixClientTest, RetriedSendKeepsItsTransactionIdAndLandsOnce) {
  auto alice = signed_in("alice");
  auto bob = signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  // The fault loses the reply to a send, so the client can't know whether its event landed and has
  // to ask again. Only a repeated transaction id lets the server recognise the second request as
  // the same event.
  server_.add_fault({.kind = Fault::Kind::lose_reply, .path_contains = "/send/", .times = 3});
  auto id = run(alice->send_event(room, "m.room.message", json{{"msgtype", "m.text"}, {"body", "once"}}));
  ASSERT_TRUE(id) << id.error().chain_text();

  // The test calls send_event() once, so each "/send/" line in the log is a try of that one event.
  std::vector<std::string> sends;
  for (const auto& line : server_.request_log()) {
    if (line.find("/send/") != std::string::npos)
      sends.push_back(line);
  }
  ASSERT_GE(sends.size(), 2u);
  for (const auto& line : sends)
    EXPECT_EQ(line, sends.front());  // one transaction id throughout

  // The type filter leaves out the state events from creating and joining the room. One message
  // with the returned id shows that the repeats did not create further events.
  auto page = run(bob->messages(room, std::nullopt, "b", 50, json{{"types", {"m.room.message"}}}));
  ASSERT_TRUE(page);
  ASSERT_EQ((*page)["chunk"].size(), 1u);
  EXPECT_EQ((*page)["chunk"][0]["event_id"], *id);
}

TEST_F(MatrixClientTest, SyncerDeliversEventsByKindAndResumesFromItsToken) {
  auto alice = signed_in("alice");
  auto bob = signed_in("bob");
  const std::string room = shared_room(*alice, *bob);

  MemorySink sink;
  EventHandlers handlers;
  std::vector<std::string> bodies;
  std::vector<std::string> typists;
  std::vector<std::string> receipts;
  // Handlers are chosen by kind and event type together, and they write to the local vectors by
  // reference, so those vectors must outlive the syncers.
  handlers.add(EventKind::timeline, "m.room.message", [&](const json& event, const EventContext& context) {
    EXPECT_EQ(context.room_id, room);
    EXPECT_EQ(context.membership, "join");
    bodies.push_back(event["content"]["body"]);
  });
  handlers.add(EventKind::ephemeral, "m.typing", [&](const json& event, const EventContext&) {
    for (const auto& user : event["content"]["user_ids"])
      typists.push_back(user);
  });
  handlers.add(EventKind::ephemeral, "m.receipt", [&](const json& event, const EventContext&) {
    // A receipt's content is an object keyed by event id, so the key is what is collected and the
    // value is not used.
    for (const auto& [event_id, kinds] : event["content"].items())
      receipts.push_back(event_id);
  });
  Syncer syncer(*alice, sink, handlers);

  // The first sync takes in the room's past and stores a token; a timeout of 0 makes it return
  // without waiting for news. What bob does next is therefore all that the second sync has to
  // deliver.
  auto first = run(syncer.sync_once({.timeout = std::chrono::milliseconds(0)}));
  ASSERT_TRUE(first) << first.error().chain_text();

  auto id = run(bob->send_event(room, "m.room.message", json{{"msgtype", "m.text"}, {"body", "hi alice"}}));
  ASSERT_TRUE(id);
  ASSERT_TRUE(run(bob->typing(room, true, std::chrono::seconds(10))));
  ASSERT_TRUE(run(bob->read_markers(room, *id, *id, std::nullopt)));

  // The longer timeout lets the server hold the request until there is something to send. Message,
  // typing notice and receipt must each reach their own handler exactly once.
  auto second = run(syncer.sync_once({.timeout = std::chrono::milliseconds(1000)}));
  ASSERT_TRUE(second) << second.error().chain_text();
  EXPECT_THAT(bodies, ElementsAre("hi alice"));
  EXPECT_THAT(typists, ElementsAre("@bob:localhost"));
  EXPECT_THAT(receipts, ElementsAre(*id));
  // sync_once() returns the new token, which must be the one the sink has stored, since a restart
  // reads it from there.
  EXPECT_EQ(sink.since, *second);

  // A new syncer on the same sink (a restart) goes on from the kept token: nothing old again.
  bodies.clear();
  Syncer restarted(*alice, sink, handlers);
  // Nothing is expected, so the short timeout bounds how long the test waits for an empty answer.
  auto third = run(restarted.sync_once({.timeout = std::chrono::milliseconds(50)}));
  ASSERT_TRUE(third);
  EXPECT_TRUE(bodies.empty());
}

// Opens every m.room.encrypted event whose content carries the event it stands for in "plain".
class PlainCrypto : public CryptoSeam {
 public:
  Task<Result<void>> receive_to_device(const json&) override { co_return Result<void>{}; }
  Task<Result<void>> device_lists(const json&, const json&) override { co_return Result<void>{}; }
  Task<Result<void>> one_time_key_counts(const json&) override { co_return Result<void>{}; }
  Task<Result<void>> room_encryption(const std::string&, const json&) override { co_return Result<void>{}; }
  // Only type and content are replaced in the copy, so the opened event keeps the id, sender and
  // timestamp of the encrypted one. That is what makes it share its id with the plain events in
  // the test below.
  Task<std::optional<Decrypted>> decrypt_timeline_event(const std::string&, const json& event) override {
    json opened = event;
    opened["type"] = event["content"]["plain"]["type"];
    opened["content"] = event["content"]["plain"]["content"];
    co_return Decrypted{std::move(opened), json{{"session_id", "s"}}};
  }
};

// The server picks event ids: a plain event that reuses the id of one that came encrypted, in its own
// room, in another or in another section, is not handed over as encrypted.
TEST_F(MatrixClientTest, OnlyTheDecryptedEventItselfPassesAsEncrypted) {
  auto alice = signed_in("alice");
  // Builds the same message in two shapes under one event id: encrypted, with the real event
  // tucked under "plain", or bare, with type and content merged into the top level. Only the body
  // tells the events apart afterwards.
  auto message = [](const char* body, bool encrypted) {
    const json plain = {{"type", "m.room.message"}, {"content", {{"msgtype", "m.text"}, {"body", body}}}};
    json event = {{"event_id", "$same"}, {"sender", "@bob:localhost"}, {"origin_server_ts", 1}};
    if (encrypted) {
      event["type"] = "m.room.encrypted";
      event["content"] = {{"algorithm", "m.megolm.v1.aes-sha2"}, {"plain", plain}};
    } else {
      event.update(plain);
    }
    return event;
  };
  // A braced list of message objects turns into a JSON array, because its elements are not pairs
  // that start with a string.
  auto timeline = [](json events) { return json{{"timeline", {{"events", std::move(events)}}}}; };
  // Seven events share one id: three in the joined room !a:l, two in !b:l and two in the "leave"
  // section for !a:l. Only the second one in the joined !a:l is encrypted. Plain ones stand before
  // and after it, so a match on the event id alone would mark them too, whatever the order.
  json answer = {
      {"next_batch", "n1"},
      {"rooms",
       {{"join",
         {{"!a:l", timeline({message("forged before", false), message("real", true),
                             message("forged after", false)})},
          {"!b:l", timeline({message("real elsewhere's id", false), message("forged", false)})}}},
        {"leave", {{"!a:l", timeline({message("forged in leave", false), message("forged", false)})}}}}}};

  MemorySink sink;
  EventHandlers handlers;
  std::vector<std::string> encrypted;
  handlers.add(EventKind::timeline, "m.room.message", [&](const json& event, const EventContext& context) {
    if (context.encrypted())
      encrypted.push_back(context.room_id + " " + context.membership + " " +
                          event["content"]["body"].get<std::string>());
  });
  PlainCrypto crypto;
  Syncer syncer(*alice, sink, handlers, &crypto);
  // Feeds the hand-made response straight to the syncer, with no request to the server for it.
  // Room, section and body go into the recorded string, so a wrong match would show where it came
  // from.
  auto processed = run(syncer.process(answer));
  ASSERT_TRUE(processed) << processed.error().chain_text();
  EXPECT_THAT(encrypted, ElementsAre("!a:l join real"));
}

TEST_F(MatrixClientTest, InvitesArriveAsStrippedState) {
  auto alice = signed_in("alice");
  auto bob = signed_in("bob");
  // Bob is invited but does not join, so shared_room() can't be used here. The room's name must
  // reach him as stripped state with the membership "invite".
  auto room = run(alice->create_room(json{{"name", "Secret"}, {"invite", {"@bob:localhost"}}}));
  ASSERT_TRUE(room);
  MemorySink sink;
  EventHandlers handlers;
  std::vector<std::string> names;
  handlers.add(EventKind::stripped_state, "m.room.name", [&](const json& event, const EventContext& context) {
    EXPECT_EQ(context.membership, "invite");
    names.push_back(event["content"]["name"]);
  });
  Syncer syncer(*bob, sink, handlers);
  ASSERT_TRUE(run(syncer.sync_once({})));
  EXPECT_THAT(names, ElementsAre("Secret"));
}

TEST_F(MatrixClientTest, MediaUploadAndDownload) {
  auto alice = signed_in("alice");
  // The length is given because the data holds a zero byte: without it the string would stop after
  // 8 of the 10 bytes.
  const std::string bytes("\x89PNG\r\n\x1a\n\x00\x01", 10);
  auto uri = run(alice->upload(bytes, "image/png", std::string("pic.png")));
  ASSERT_TRUE(uri) << uri.error().chain_text();
  auto file = run(alice->download(*uri));
  ASSERT_TRUE(file) << file.error().chain_text();
  EXPECT_EQ(file->body, bytes);
  EXPECT_EQ(file->header("Content-Type"), "image/png");
  auto small = run(alice->thumbnail(*uri, 32, 32, "scale"));
  ASSERT_TRUE(small) << small.error().chain_text();
  EXPECT_EQ(small->status, 200);
  auto missing = run(alice->download("mxc://localhost/nothing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "[404 / M_NOT_FOUND] Not found");
  EXPECT_FALSE(run(alice->download("mxc://localhost/../../etc")));
  EXPECT_FALSE(run(alice->download("https://example.org/x")));
}

TEST_F(MatrixClientTest, EachKindOfAnswerHasItsOwnSizeLimit) {
  auto alice = signed_in("alice");
  // The upload is 5000 bytes long, so the limits of 4999 and 5000 in the table sit on either side
  // of it: one byte less is refused, and the exact size is still accepted.
  auto uri = run(alice->upload(std::string(5000, 'x'), "application/octet-stream", std::string("f.bin")));
  ASSERT_TRUE(uri) << uri.error().chain_text();
  struct Case {
    const char* name;
    RequestConfig config;
    bool sync_taken;
    bool media_taken;
  };
  const std::vector<Case> cases = {
      {"roomy", {}, true, true},
      {"small sync", {.max_sync_body = 100}, false, true},
      {"small media", {.max_media_body = 4999}, true, false},
      {"media at the limit", {.max_media_body = 5000}, true, true},
  };
  for (const auto& c : cases) {
    // The limits belong to a client's config, so each case signs in anew. whoami() must work in
    // all four cases, as neither limit applies to its answer.
    auto client = signed_in("alice", c.config);
    EXPECT_EQ(bool(run(client->sync({}))), c.sync_taken) << c.name;
    EXPECT_EQ(bool(run(client->download(*uri))), c.media_taken) << c.name;
    EXPECT_TRUE(run(client->whoami())) << c.name;
  }
  // Nothing is asked twice for an answer refused for its size.
  const auto before = server_.request_log().size();
  EXPECT_FALSE(run(signed_in("alice", {.max_media_body = 10})->download(*uri)));
  // The log grows by exactly two lines; a retry after the oversized answer would add a third.
  EXPECT_EQ(server_.request_log().size(), before + 2);  // the sign-in and one download
}

TEST_F(MatrixClientTest, AccountDataTagsProfileAndPresence) {
  auto alice = signed_in("alice");
  auto bob = signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  // Account data that was never set is a success with an empty optional, just like missing room
  // state.
  auto none = run(alice->account_data("m.direct"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  ASSERT_TRUE(run(alice->set_account_data("m.direct", json{{"@bob:localhost", {room}}})));
  auto direct = run(alice->account_data("m.direct"));
  ASSERT_TRUE(direct && direct->has_value());
  EXPECT_EQ((**direct)["@bob:localhost"][0], room);
  ASSERT_TRUE(run(alice->set_tag(room, "m.favourite", 0.25)));
  // With a room given, the call reads that room's own account data, which is where set_tag() has
  // put the tag. The order 0.25 has an exact binary form, so comparing it with == holds after the
  // trip through JSON.
  auto tags = run(alice->account_data("m.tag", room));
  ASSERT_TRUE(tags && tags->has_value());
  EXPECT_EQ((**tags)["tags"]["m.favourite"]["order"], 0.25);
  ASSERT_TRUE(run(alice->set_profile_field("org.zorv.pronouns", "she/her")));
  // Read through bob's client, to show that the custom field is visible to another user.
  auto profile = run(bob->profile("@alice:localhost"));
  ASSERT_TRUE(profile);
  EXPECT_EQ((*profile)["org.zorv.pronouns"], "she/her");
  EXPECT_TRUE(run(alice->set_presence("online", std::string("busy"))));
  EXPECT_TRUE(run(alice->openid_token()));
}

TEST_F(MatrixClientTest, DelayedStateIsSentOnRequestAndCancelledOnlyOnce) {
  auto alice = signed_in("alice");
  auto room = run(alice->create_room(json{{"name", "Call"}}));
  ASSERT_TRUE(room);
  const std::string me = "@alice:localhost";
  auto delay = run(alice->send_delayed_state(*room, "org.matrix.msc3401.call.member", me,
                                             json{{"left", true}}, std::chrono::seconds(20)));
  ASSERT_TRUE(delay) << delay.error().chain_text();
  auto before = run(alice->get_state(*room, "org.matrix.msc3401.call.member", me));
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->has_value());  // not sent yet
  // A restart must leave the event pending under the same id, since the next line uses that id to
  // send it at once instead of after its 20 seconds.
  ASSERT_TRUE(run(alice->update_delayed_event(*delay, "restart")));
  ASSERT_TRUE(run(alice->update_delayed_event(*delay, "send")));
  auto after = run(alice->get_state(*room, "org.matrix.msc3401.call.member", me));
  ASSERT_TRUE(after && after->has_value());
  EXPECT_EQ((**after)["left"], true);

  auto second = run(alice->send_delayed_state(*room, "org.matrix.msc3401.call.member", me, json{{"left", 2}},
                                              std::chrono::seconds(20)));
  ASSERT_TRUE(second);
  // Cancelling uses up the delay id, so a second cancel finds nothing and comes back as a 404
  // error.
  ASSERT_TRUE(run(alice->update_delayed_event(*second, "cancel")));
  auto again = run(alice->update_delayed_event(*second, "cancel"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "[404 / M_NOT_FOUND] Delayed event not found");
}

TEST_F(MatrixClientTest, RtcTransportsAndDirectories) {
  server_.with_world([](homeserver::World& world) {
    world.set_rtc_transports(
        json::array({{{"type", "livekit"}, {"livekit_service_url", "https://sfu.example"}}}));
    return 0;
  });
  auto alice = signed_in("alice");
  auto transports = run(alice->rtc_transports());
  ASSERT_TRUE(transports) << transports.error().chain_text();
  EXPECT_EQ((*transports)["rtc_transports"][0]["type"], "livekit");
  auto room =
      run(alice->create_room(json{{"name", "Lobby"}, {"preset", "public_chat"}, {"visibility", "public"}}));
  ASSERT_TRUE(room);
  // "Lob" is only part of the name "Lobby", so the directory search must match on a fragment. The
  // room is listed because it was created with public visibility.
  auto listed = run(alice->public_rooms(std::string("Lob"), 10));
  ASSERT_TRUE(listed);
  ASSERT_EQ((*listed)["chunk"].size(), 1u);
  EXPECT_EQ((*listed)["chunk"][0]["room_id"], *room);
  auto users = run(alice->search_users("bob", 10));
  ASSERT_TRUE(users);
  EXPECT_EQ((*users)["results"][0]["user_id"], "@bob:localhost");
}

TEST(EncodeComponentTest, EscapesEverythingButUnreserved) {
  EXPECT_EQ(encode_component("!room:server.org"), "%21room%3Aserver.org");
  // A slash inside an id becomes %2F, so the id stays a single path segment, and a space becomes
  // %20 rather than a plus sign.
  EXPECT_EQ(encode_component("$ev/1 ?#"), "%24ev%2F1%20%3F%23");
  EXPECT_EQ(encode_component("a-b_c.d~e"), "a-b_c.d~e");
}

}  // namespace
}  // namespace brelk::matrix
