// What goes over the wire between our client and the double, as the protocol's other clients read it.
#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/signal/signal_client.h"
#include "testing/mediaserver/room_test_fixture.h"
#include "testing/mediaserver/signal_only_client.h"

namespace brelk::mediaserver {
namespace {

namespace asio = boost::asio;

// A thread running an I/O context until the test ends, however it ends.
struct IoThread {
  asio::io_context io;
  // Keeps run() from returning while nothing is queued; without it the thread could end before the
  // first coroutine is spawned.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  // Declared last, so destroyed first: the thread is joined before the guard and the context it
  // uses go away.
  std::jthread runner{[this] { io.run(); }};
  // The guard is still held here, so only stop() makes run() return; without it the join in
  // runner's destructor would wait for ever.
  ~IoThread() { io.stop(); }
};

TEST_F(RoomTest, AParticipantsAttributesReachThoseInTheRoomAndThoseWhoComeLater) {
  const std::map<std::string, std::string> attributes{{"zorv.client", "web"}};
  auto a = join("@alice:x");
  auto b = join("@bob:x", nullptr, true, "!voice:x", attributes);
  ASSERT_TRUE(a && b);
  auto connected = wait_for<event::ParticipantConnected>(*a);
  ASSERT_TRUE(connected);
  // Alice was in the room first, so she learns of Bob from his join event.
  EXPECT_EQ(connected->participant.attributes, attributes);
  auto c = join("@carol:x");
  ASSERT_TRUE(c);
  // Carol comes last and has no join of Bob's to watch; she knows him from the list of others that
  // send_join() gives a newcomer.
  const auto others = c->remote_participants();
  const auto bob = std::ranges::find(others, "@bob:x", &Participant::identity);
  ASSERT_NE(bob, others.end());
  EXPECT_EQ(bob->attributes, attributes);
  const auto alice = std::ranges::find(others, "@alice:x", &Participant::identity);
  ASSERT_NE(alice, others.end());
  // Alice joined with none, so this catches attributes of one participant showing up on another.
  EXPECT_TRUE(alice->attributes.empty());
}

// A participant that changes its attributes after joining, as web clients do: everyone in the room hears
// of it, the sender too, and an empty value removes one. Without the grant for it nothing changes and the
// sender is told.
TEST_F(RoomTest, AttributesSetAfterJoiningReachTheRoomWhenTheGrantAllowsIt) {
  // Identity and name are the same text, and only the right to update differs between callers. The
  // secret has to match the server's, or the token would not verify.
  const auto token = [&](const std::string& identity, bool may_update) {
    return mint_access_token(
        "brelk-dev", "e2e-secret",
        {.identity = identity, .name = identity, .room = "!voice:x", .can_update_own_metadata = may_update},
        std::chrono::system_clock::now(), std::chrono::seconds(600));
  };
  // Name and metadata stay unset in the request, which the server takes as "leave as they are";
  // the check on Bob's name below rests on that.
  const auto update = [](std::map<std::string, std::string> attributes) {
    wire::SignalRequest request;
    request.mutable_update_metadata()->mutable_attributes()->insert(attributes.begin(), attributes.end());
    return request;
  };
  // The identity is captured by value because the returned predicate outlives the argument, a
  // temporary made from a literal.
  const auto from = [](const std::string& identity) {
    return [identity](const event::ParticipantUpdated& e) { return e.participant.identity == identity; };
  };
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  SignalOnlyClient signalling;
  auto bob = signalling.connect(server_->url(), {.token = token("@bob:x", true)});
  ASSERT_TRUE(bob.has_value()) << bob.error().chain_text();
  // Bob's join is waited for before he changes anything, so the update that follows is told apart
  // from it.
  ASSERT_TRUE(wait_for<event::ParticipantConnected>(*a));

  bob->client->send(update({{"zorv.client", "web"}}));
  const auto marked = wait_for<event::ParticipantUpdated>(*a, from("@bob:x"));
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->participant.attributes, (std::map<std::string, std::string>{{"zorv.client", "web"}}));
  EXPECT_EQ(marked->participant.name, "@bob:x");
  // broadcast_update() skips the participant it describes, so this checks the separate copy
  // update_metadata() sends to Bob himself, with him as its one entry.
  const auto own = signalling.next(*bob->client, wire::SignalResponse::kUpdate);
  ASSERT_TRUE(own.has_value()) << own.error().chain_text();
  ASSERT_EQ(own->update().participants_size(), 1);
  EXPECT_EQ(own->update().participants(0).attributes().at("zorv.client"), "web");

  // The empty value erases the key. It was Bob's only attribute, so Alice must then see an empty
  // map, not a key with an empty text.
  bob->client->send(update({{"zorv.client", ""}}));
  const auto unmarked = wait_for<event::ParticipantUpdated>(*a, from("@bob:x"));
  ASSERT_TRUE(unmarked);
  EXPECT_TRUE(unmarked->participant.attributes.empty());

  // The refused change is handled before the answer to a later ping on the same socket.
  auto carol = signalling.connect(server_->url(), {.token = token("@carol:x", false)});
  ASSERT_TRUE(carol.has_value()) << carol.error().chain_text();
  auto refused_update = update({{"zorv.client", "web"}});
  // Any number would do, as long as the refusal brings the same one back: that is how a client
  // matches the answer to its request.
  refused_update.mutable_update_metadata()->set_request_id(7);
  carol->client->send(refused_update);
  // Refused as the real server refuses it: an answer to that request the sender sees.
  const auto refusal = signalling.next(*carol->client, wire::SignalResponse::kRequestResponse);
  ASSERT_TRUE(refusal.has_value()) << refusal.error().chain_text();
  EXPECT_EQ(refusal->request_response().request_id(), 7u);
  EXPECT_EQ(refusal->request_response().reason(), wire::RequestResponse::NOT_ALLOWED);
  // The refusal also carries the whole refused update, so the sender can tell what was not
  // applied.
  EXPECT_EQ(refusal->request_response().update_metadata().attributes().at("zorv.client"), "web");
  wire::SignalRequest ping;
  ping.mutable_ping_req()->set_timestamp(1);
  carol->client->send(ping);
  ASSERT_TRUE(signalling.next(*carol->client, wire::SignalResponse::kPongResp).has_value());
  // Dave joins only after the pong, when the refused change has been dealt with. Had it been
  // applied after all, the list he gets on joining would show it on Carol.
  auto d = join("@dave:x");
  ASSERT_TRUE(d);
  const auto others = d->remote_participants();
  const auto seen = std::ranges::find(others, "@carol:x", &Participant::identity);
  ASSERT_NE(seen, others.end());
  EXPECT_TRUE(seen->attributes.empty());
}

TEST_F(RoomTest, DataKeepsTheReliabilityOfItsChannel) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  // Each round has its own payload, so the wait cannot be met by the other round's message:
  // "surely" must arrive marked reliable, "maybe" marked unreliable.
  for (const bool reliable : {true, false}) {
    const std::string payload = reliable ? "surely" : "maybe";
    ASSERT_TRUE(a->send_data({.payload = payload, .reliable = reliable}).has_value());
    auto got = wait_for<event::DataReceived>(*b, [&](const auto& e) { return e.message.payload == payload; });
    ASSERT_TRUE(got.has_value()) << payload;
    EXPECT_EQ(got->message.reliable, reliable) << payload;
    EXPECT_EQ(got->message.sender_identity, "@alice:x");
  }
}

TEST_F(RoomTest, DataIsSealedWithTheFrameKeysBothWays) {
  // Builds a provider holding the same 32-byte key, every byte equal to fill, at index 0 for both
  // Alice and Bob. Each side can thus seal its own data and open the other's.
  const auto keys_of = [](std::uint8_t fill) {
    auto keys = std::make_shared<KeyProvider>();
    for (const char* identity : {"@alice:x", "@bob:x"})
      EXPECT_TRUE(keys->set_key(identity, 0, std::vector<std::uint8_t>(32, fill)).has_value());
    return keys;
  };
  auto a = join("@alice:x", keys_of(0x11));
  auto b = join("@bob:x", keys_of(0x11));
  // Carol has keys for the same identities at the same index, but with other bytes. Opening
  // therefore fails on a wrong key, not on a missing one.
  auto c = join("@carol:x", keys_of(0x22));
  ASSERT_TRUE(a && b && c);
  // No destination is named, so this goes to the whole room; the check on Carol at the end needs
  // it to reach her as well.
  ASSERT_TRUE(a->send_data({.payload = "to bob", .topic = "t"}).has_value());
  auto at_b = wait_for<event::DataReceived>(*b);
  ASSERT_TRUE(at_b.has_value());
  EXPECT_EQ(at_b->message.payload, "to bob");
  EXPECT_EQ(at_b->message.topic, "t");
  // Addressed to Alice alone, so Carol's failure below is looked for under Alice's identity, not
  // Bob's.
  ASSERT_TRUE(b->send_data({.payload = "to alice", .destination_identities = {"@alice:x"}}).has_value());
  auto at_a = wait_for<event::DataReceived>(*a);
  ASSERT_TRUE(at_a.has_value());
  EXPECT_EQ(at_a->message.payload, "to alice");
  EXPECT_EQ(at_a->message.sender_identity, "@bob:x");
  // Carol holds other keys: what reached her could not be opened.
  EXPECT_TRUE(wait_for<event::EncryptionStateChanged>(*c, [](const auto& e) {
    return e.participant_identity == "@alice:x" && e.state == EncryptionState::decryption_failed;
  }));
}

// A client that dies (its socket goes without a leave) is kept for a resume, then leaves the room.
TEST_F(RoomTest, AParticipantWhoseSocketWentWithoutALeaveDepartsAfterTheTimeout) {
  // The short timeout lets the departure come while the test waits. The server is replaced before
  // anyone joins, since clients connect to the URL of the one in server_, and it keeps the secret
  // the tokens are signed with.
  auto restarted = MediaServer::start({.api_secret = "e2e-secret", .departure_timeout = 300ms});
  ASSERT_TRUE(restarted.has_value());
  server_ = std::move(*restarted);
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  IoThread thread;
  const auto token =
      mint_access_token("brelk-dev", "e2e-secret", {.identity = "@bob:x", .name = "bob", .room = "!voice:x"},
                        std::chrono::system_clock::now(), std::chrono::seconds(600));
  // The coroutine runs on the I/O thread while get() blocks the test's own thread; called on the
  // I/O thread, it would wait for itself.
  auto bob = asio::co_spawn(thread.io,
                            SignalClient::connect(thread.io.get_executor(),
                                                  {.server_url = server_->url(), .params = {.token = token}}),
                            asio::use_future)
                 .get();
  ASSERT_TRUE(bob.has_value()) << bob.error().chain_text();
  ASSERT_TRUE(wait_for<event::ParticipantConnected>(
      *a, [](const auto& e) { return e.participant.identity == "@bob:x"; }));
  bob->client->close();
  auto gone = wait_for<event::ParticipantDisconnected>(
      *a, [](const auto& e) { return e.participant.identity == "@bob:x"; });
  ASSERT_TRUE(gone.has_value()) << "no ghost stays in the call";
  // The list is read by a handler queued on the server's I/O context, so it shows the room as the
  // server holds it, not as Alice was told.
  EXPECT_EQ(server_->participants("!voice:x"), std::vector<std::string>{"@alice:x"});
}

// A participant on bare signalling sees the forwarded track as the protocol's clients expect it.
TEST_F(RoomTest, ForwardedAudioIsDescribedAsClientsExpect) {
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  IoThread thread;
  auto& io = thread.io;
  const auto token =
      mint_access_token("brelk-dev", "e2e-secret", {.identity = "@bob:x", .name = "bob", .room = "!voice:x"},
                        std::chrono::system_clock::now(), std::chrono::seconds(600));
  auto bob = asio::co_spawn(io,
                            SignalClient::connect(io.get_executor(),
                                                  {.server_url = server_->url(), .params = {.token = token}}),
                            asio::use_future)
                 .get();
  ASSERT_TRUE(bob.has_value()) << bob.error().chain_text();

  // Declared after a, so the thread is joined before a is destroyed, also when an ASSERT returns
  // early.
  std::jthread player;
  auto track = a->publish_audio({});
  ASSERT_TRUE(track.has_value());
  // The thread holds its own copy of the track handle, so it does not depend on the local one.
  player = std::jthread([track = *track] {
    test_support::ToneSource tone(1000.0, 0.5);
    play(*track, tone, 300);
  });
  // Bob answers each offer with a peer of his own, so the server goes on to offer the track.
  auto peer = PeerConnection::create({.name = "bob", .loopback_only = true}, {});
  ASSERT_TRUE(peer.has_value());
  std::string sdp;
  // The limit counts received messages, not offers: a join answer or an update uses up a turn too.
  // An offer without audio is answered and the loop goes on; the first one with an audio section
  // is answered and ends it.
  for (int i = 0; i < 50 && sdp.find("m=audio") == std::string::npos; ++i) {
    auto got = asio::co_spawn(io, bob->client->receive(), asio::use_future).get();
    ASSERT_TRUE(got.has_value()) << got.error().chain_text();
    if (!got->has_offer())
      continue;
    sdp = got->offer().sdp();
    // The order is fixed by the offer/answer model: the offer is set first, the answer is made
    // from it, then set locally and sent.
    ASSERT_TRUE((*peer)->set_remote_description(SdpType::offer, sdp).has_value());
    auto answer = (*peer)->create_answer();
    ASSERT_TRUE(answer && (*peer)->set_local_description(SdpType::answer, *answer).has_value());
    wire::SignalRequest request;
    request.mutable_answer()->set_type("answer");
    request.mutable_answer()->set_sdp(*answer);
    // The answer names the offer it belongs to, as several offers may follow each other on this
    // connection.
    request.mutable_answer()->set_id(got->offer().id());
    bob->client->send(request);
  }
  // The stream id is the publisher's participant sid, a bar and the track sid, so a client can
  // tell from the SDP alone whose track it is.
  const std::string stream = a->local_participant().sid + "|" + (*track)->sid();
  // Empty means that no offer came at all; an offer without audio gets past this and fails on the
  // msid below.
  ASSERT_FALSE(sdp.empty());
  EXPECT_NE(sdp.find("msid:" + stream), std::string::npos) << sdp;
  // Opus is written with a 48000 clock and two channels in SDP whatever is really sent, so this
  // holds for mono audio too.
  EXPECT_NE(sdp.find("OPUS/48000/2"), std::string::npos) << sdp;
  bob->client->close();
  (*peer)->close();
}

}  // namespace
}  // namespace brelk::mediaserver
