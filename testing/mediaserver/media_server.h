#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error/error.h"

namespace brelk::mediaserver {

struct MediaServerSettings {
  std::string api_key = "brelk-dev";
  // Shared with the token service that mints the tokens; required.
  std::string api_secret{};
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  // Gather ICE candidates on 127.0.0.1 only (loopback tests).
  bool loopback_ice = true;
  // How often speaker activity is evaluated and changes are sent.
  std::chrono::milliseconds speaker_interval{200};
  // Jitter-buffer latency of the server's own peers.
  unsigned jitter_latency_ms = 10;
  // How long a participant whose signalling socket went down without a leave is kept for a resume;
  // then it leaves its room, as on a real server, so a client that died leaves no ghost behind.
  std::chrono::milliseconds departure_timeout{20'000};
  // Told to clients in the join answer: they publish through their fast negotiation queue.
  bool fast_publish = false;
  // A lossy network: every n-th packet of a published audio track is not forwarded (0: none is lost).
  unsigned audio_loss_every = 0;
  // A jittery network: each forwarded audio packet is held back by up to this much, so that some
  // overtake others (0: none is held).
  std::chrono::milliseconds audio_jitter{0};
};

// A media-room server double: speaks the media-room signalling over WebSocket at "/rtc" with two peer
// connections (telling at "/rtc/validate" why a join would be refused; "/rtc/v1", the single peer
// connection, is not found, so clients fall back to "/rtc"), checks the access token (bearer or in the
// query), keeps rooms and participants, and forwards published audio and video (RTP, not
// decoded; of a simulcast track the layer each subscriber asked for) and data packets to the other
// participants of the room. Runs on its own threads until destroyed.
class MediaServer {
 public:
  virtual ~MediaServer() = default;

  static Result<std::unique_ptr<MediaServer>> start(MediaServerSettings settings);

  // "ws://127.0.0.1:<port>".
  virtual std::string url() const = 0;
  virtual std::uint16_t port() const = 0;

  // Identities currently in a room (joined and not left), in join order.
  virtual std::vector<std::string> participants(const std::string& room) const = 0;

  // Test hook: closes a participant's signalling socket without ending its session, so the client can
  // resume it.
  virtual void drop_signal(const std::string& identity) = 0;

  // Test hooks of the server's own actions on a participant (every room it is in).
  // Removes a published track: its owner is told, the others see it go and stop receiving it.
  virtual void unpublish_track(const std::string& identity, const std::string& track_sid) = 0;
  // Sends a fresh token for the same grant; returns it.
  virtual std::string refresh_token(const std::string& identity) = 0;
  // Moves the participant into `room` (created when new) with a token for it.
  virtual void move_participant(const std::string& identity, const std::string& room) = 0;
  // Asks the participant to resume its session on a new signalling socket.
  virtual void request_resume(const std::string& identity) = 0;
  // While set, resuming a session is refused (404), as after the session timed out: the client has to
  // join again.
  virtual void refuse_resumes(bool refuse) = 0;
  // While set, a resume is answered only once released (the client waits, its session kept).
  virtual void hold_resumes(bool hold) = 0;
  // Resumes held now: their clients wait for the answer.
  virtual int held_resumes() const = 0;
  // While set, new joins are refused (503), as by a server that is going away.
  virtual void refuse_joins(bool refuse) = 0;
  // While set, requests to publish a track go unanswered, as by a server that has gone quiet; and how
  // many went so.
  virtual void ignore_track_requests(bool ignore) = 0;
  virtual int ignored_track_requests() const = 0;
  // Asks the participant to join again in a new session (a leave with the reconnect action) and ends its
  // current one, as a server does before it moves the room elsewhere.
  virtual void demand_full_reconnect(const std::string& identity) = 0;
  // Stops sending `publisher`'s tracks to `subscriber` while both stay subscribed, as a media path that
  // stalled: the subscriber's session keeps the tracks and gets no packets of them. With `this_session`
  // a new session of either side is sent to again; with `every_session` none is.
  enum class Stall { this_session, every_session };
  virtual void stall_media(const std::string& publisher, const std::string& subscriber, Stall stall) = 0;
  // Ends a stall of either kind: every session of `subscriber` is sent `publisher`'s packets again.
  virtual void lift_stall(const std::string& publisher, const std::string& subscriber) = 0;
  // Packets of `publisher`'s tracks that reached the server, and those of them it sent to `subscriber`,
  // over the sessions they are in now: a test waits for these to move rather than for time to pass.
  virtual std::uint64_t packets_received(const std::string& publisher) const = 0;
  virtual std::uint64_t packets_forwarded(const std::string& publisher,
                                          const std::string& subscriber) const = 0;
  // The participant's next `count` publishing offers are lost: no answer comes for them.
  virtual void drop_publisher_offers(const std::string& identity, int count) = 0;
  // How many publishing offers the participant has sent in its current session, lost ones included.
  virtual int publisher_offers(const std::string& identity) const = 0;
  // The text of the participant's latest publishing offer (empty when none came).
  virtual std::string last_publisher_offer(const std::string& identity) const = 0;
  // The token the participant's current signalling socket was opened with (empty when none).
  virtual std::string session_token(const std::string& identity) const = 0;
};

}  // namespace brelk::mediaserver
