/*
 * Lets a test look into the running server and disturb it from its own thread. The state is
 * touched without locks, by handlers posted to io_ or through for_identity(), and the posting
 * hooks block until their handler has run. They must therefore not be called on the thread running
 * io_, where they would wait for themselves. Because the caller waits, handlers may capture its
 * locals by reference.
 */
#include "testing/mediaserver/server_state.h"

namespace brelk::mediaserver {

// Identities come in the order of joining; an unknown room gives an empty list and is not created,
// as find() is used instead of [].
std::vector<std::string> Server::participants(const std::string& room) const {
  std::promise<std::vector<std::string>> done;
  // Posting needs a non-const context; the handler itself only reads.
  asio::post(const_cast<asio::io_context&>(io_), [&] {
    std::vector<std::string> out;
    if (auto it = rooms_.find(room); it != rooms_.end()) {
      for (const auto& sid : it->second.order) {
        out.push_back(participants_.at(sid)->identity);
      }
    }
    done.set_value(std::move(out));
  });
  return done.get_future().get();
}

// Only the signalling goes: the participant stays in its room with its media. The pointer is reset
// so that later checks of p.session see there is no one to send to.
void Server::drop_signal(const std::string& identity) {
  for_identity(identity, [](Participant& p) {
    if (p.session) {
      p.session->close();
      p.session.reset();
    }
  });
}

void Server::unpublish_track(const std::string& identity, const std::string& track_sid) {
  for_identity(identity, [&](Participant& p) { remove_track(p, track_sid); });
}

// Minted from the grant as it stands now, so after a move it names the new room. The client is
// sent the same token that is returned.
std::string Server::refresh_token(const std::string& identity) {
  std::string token;
  for_identity(identity, [&](Participant& p) {
    token = mint_for(p.grant);
    wire::SignalResponse response;
    response.set_refresh_token(token);
    send_to(p.sid, response);
  });
  return token;
}

void Server::move_participant(const std::string& identity, const std::string& room) {
  for_identity(identity, [&](Participant& p) { move(p, room); });
}

// Only asks the client to reconnect and resume; socket, participant and media are left as they
// are.
void Server::request_resume(const std::string& identity) {
  for_identity(identity, [](Participant& p) {
    if (p.session) {
      wire::SignalResponse response;
      response.mutable_leave()->set_can_reconnect(true);
      response.mutable_leave()->set_action(wire::LeaveRequest::RESUME);
      p.session->send(response);
    }
  });
}

void Server::demand_full_reconnect(const std::string& identity) {
  for_identity(identity, [this](Participant& p) { issue_full_reconnect(p); });
}

std::string Server::session_token(const std::string& identity) const {
  std::string token;
  const_cast<Server*>(this)->for_identity(identity, [&](Participant& p) {
    // The result is empty while the participant has no session, for example right after
    // drop_signal().
    if (p.session)
      token = p.session_token;
  });
  return token;
}

void Server::stall_media(const std::string& publisher, const std::string& subscriber, Stall stall) {
  std::promise<void> done;
  asio::post(io_, [&] {
    // A lasting stall is remembered by identity, and Server::join() applies it again when either
    // side comes back; other kinds touch only the media present now.
    if (stall == Stall::every_session)
      lasting_stalls_.emplace(publisher, subscriber);
    apply_stalls(publisher, subscriber);
    done.set_value();
  });
  done.get_future().wait();
}

void Server::lift_stall(const std::string& publisher, const std::string& subscriber) {
  std::promise<void> done;
  asio::post(io_, [&] {
    // Forgotten first, then lifted, so a later join does not bring the stall back. The pair has a
    // direction: Alice to Bob says nothing of Bob to Alice.
    lasting_stalls_.erase({publisher, subscriber});
    for_media_pairs(publisher, subscriber,
                    [](ParticipantMedia& from, ParticipantMedia& to) { from.resume_forwards(to); });
    done.set_value();
  });
  done.get_future().wait();
}

std::uint64_t Server::packets_received(const std::string& publisher) const {
  std::uint64_t received = 0;
  const_cast<Server*>(this)->for_identity(publisher, [&](Participant& p) {
    if (p.media)
      received += p.media->packets_received();
  });
  return received;
}

// Adds up the packets of all pairs found for the two identities; with no pair the answer is 0.
std::uint64_t Server::packets_forwarded(const std::string& publisher, const std::string& subscriber) const {
  std::promise<std::uint64_t> done;
  asio::post(const_cast<asio::io_context&>(io_), [&] {
    std::uint64_t sent = 0;
    for_media_pairs(publisher, subscriber,
                    [&](ParticipantMedia& from, ParticipantMedia& to) { sent += from.packets_sent_to(to); });
    done.set_value(sent);
  });
  return done.get_future().get();
}

// Does not post, because stall_media() and join() call it on the server's thread already; waiting
// there would block that thread on itself.
void Server::apply_stalls(const std::string& publisher, const std::string& subscriber) {
  for_media_pairs(publisher, subscriber,
                  [](ParticipantMedia& from, ParticipantMedia& to) { from.stall_forwards(to); });
}

void Server::drop_publisher_offers(const std::string& identity, int count) {
  // Sets the number and does not add to it: a call with 3 and then one with 1 leaves 1.
  for_identity(identity, [count](Participant& p) { p.offers_to_drop = count; });
}

std::string Server::last_publisher_offer(const std::string& identity) const {
  std::string sdp;
  const_cast<Server*>(this)->for_identity(identity, [&](Participant& p) { sdp = p.last_publisher_offer; });
  return sdp;
}

int Server::publisher_offers(const std::string& identity) const {
  int offers = 0;
  const_cast<Server*>(this)->for_identity(identity, [&](Participant& p) { offers = p.publisher_offers; });
  return offers;
}

// The counter is taken by reference so that it is read inside the handler; by value it would be
// read on the caller's thread.
int Server::read_on_server_thread(const int& count) const {
  std::promise<int> read;
  asio::post(const_cast<asio::io_context&>(io_), [&] { read.set_value(count); });
  return read.get_future().get();
}

// The server's switches are read on its thread only.
void Server::set_on_server_thread(bool& flag, bool value) {
  // Waiting means the switch is in force on return, so whatever the test does next meets the new
  // value.
  std::promise<void> done;
  asio::post(io_, [&] {
    flag = value;
    done.set_value();
  });
  done.get_future().wait();
}

// Tokens the server hands out itself (refreshed, after a move) last an hour.
std::string Server::mint_for(const AccessGrant& grant) const {
  // Signed with the server's own key and secret, the grant taken as it is; move() sets the grant's
  // room before it asks for a token.
  return mint_access_token(settings_.api_key, settings_.api_secret, grant, std::chrono::system_clock::now(),
                           std::chrono::hours(1));
}

}  // namespace brelk::mediaserver
