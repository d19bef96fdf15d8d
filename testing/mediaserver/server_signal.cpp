/*
 * Runs one coroutine per accepted socket: it reads a single HTTP request, checks the access token,
 * and either answers in plain text and closes or upgrades to a WebSocket. An upgraded socket is
 * tied to a participant, new or resumed, and its requests then go one by one to a dispatcher that
 * works on the participant's state, its media and the room. The participant outlives its socket: a
 * lost connection only clears the session pointer and starts a departure timer, which a resume in
 * time makes void.
 */
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/url.hpp>
#include <utility>

#include "base/log/log.h"
#include "testing/mediaserver/layer_choice.h"
#include "testing/mediaserver/server_state.h"

namespace brelk::mediaserver {

namespace {

enum class SignalEndpoint { none, signal, validate };

// "/rtc" carries the signalling and "/rtc/validate" tells why a join is refused. "/rtc/v1" (one peer
// connection for both directions) is not served: its 404 is what makes a client fall back to "/rtc".
SignalEndpoint signal_endpoint(std::string_view path) {
  // Only the end of the path counts, so a prefix in front of "/rtc" is accepted too.
  // "/rtc/validate" does not end in "/rtc", so the order of the two tests does not matter.
  if (path.ends_with("/rtc"))
    return SignalEndpoint::signal;
  if (path.ends_with("/rtc/validate"))
    return SignalEndpoint::validate;
  return SignalEndpoint::none;
}

// Gives nothing when the header is absent or has another scheme, which lets the caller fall back
// to the query. The match is case-sensitive and takes the rest as it is: "Bearer abc" gives "abc".
std::optional<std::string> bearer_token(std::string_view authorization) {
  constexpr std::string_view kScheme = "Bearer ";
  if (!authorization.starts_with(kScheme))
    return std::nullopt;
  return std::string(authorization.substr(kScheme.size()));
}

}  // namespace

// Ends the connection after one answer, so callers return right after it. It needs the plain
// stream, and so can't be used once the socket has moved into the WebSocket.
asio::awaitable<void> Server::answer_plain(beast::tcp_stream& stream,
                                           const http::request<http::string_body>& req, http::status status,
                                           std::string text) {
  http::response<http::string_body> res{status, req.version()};
  res.set(http::field::content_type, "text/plain");
  res.body() = std::move(text);
  // Sets the Content-Length from the body, so this has to come after the body is filled in.
  res.prepare_payload();
  co_await http::async_write(stream, res, kTuple);
  stream.close();
}

asio::awaitable<void> Server::serve(asio::ip::tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  // A client that connects and sends no full request is dropped after ten seconds. The limit is
  // lifted after the read, since the WebSocket stream brings timeouts of its own.
  stream.expires_after(std::chrono::seconds(10));
  auto [ec, n] = co_await http::async_read(stream, buffer, req, kTuple);
  (void)n;
  if (ec) {
    co_return;
  }
  stream.expires_never();
  // The parsed target is a view into the request, so `req` has to outlive it and `params`. A
  // target that doesn't parse is answered like an unknown path, with 404.
  auto target = boost::urls::parse_origin_form(req.target());
  const auto endpoint = target ? signal_endpoint(target->path()) : SignalEndpoint::none;
  if (endpoint == SignalEndpoint::none) {
    co_await answer_plain(stream, req, http::status::not_found, "not found");
    co_return;
  }
  auto params = target->params();
  auto param = [&](std::string_view key) -> std::string {
    auto it = params.find(key);
    // A missing parameter and an empty one look the same to the callers below.
    return it == params.end() ? std::string() : std::string((*it).value);
  };
  // Current clients send the token as a bearer token; older ones in the query.
  const std::string token = bearer_token(req[http::field::authorization]).value_or(param("access_token"));
  auto grant =
      verify_access_token(token, settings_.api_key, settings_.api_secret, std::chrono::system_clock::now());
  // Answered before the upgrade check and the join and resume switches, so "success" speaks for
  // the token alone.
  if (endpoint == SignalEndpoint::validate) {
    if (grant)
      co_await answer_plain(stream, req, http::status::ok, "success");
    else
      co_await answer_plain(stream, req, http::status::unauthorized, grant.error().message());
    co_return;
  }
  if (!grant) {
    LOG_INFO("mediaserver: refused a join: {}", grant.error().message());
    co_await answer_plain(stream, req, http::status::unauthorized, grant.error().message());
    co_return;
  }
  if (!websocket::is_upgrade(req)) {
    co_await answer_plain(stream, req, http::status::bad_request, "expected a WebSocket upgrade");
    co_return;
  }
  const bool resume = param("reconnect") == "1";
  const std::string resume_sid = param("sid");
  // Applies to new joins only; a resume has its own switches below.
  if (!resume && refuse_joins_) {
    co_await answer_plain(stream, req, http::status::service_unavailable, "not taking joins");
    co_return;
  }
  if (resume && hold_resumes_) {
    ++held_resumes_;
    // Polls every 20 ms without blocking the thread, so other connections go on while this one
    // waits. The session is looked up only after the wait, so a participant removed meanwhile gets
    // the 404 below.
    for (asio::steady_timer wait(io_); hold_resumes_;) {
      wait.expires_after(std::chrono::milliseconds(20));
      co_await wait.async_wait(kTuple);
    }
    --held_resumes_;
  }
  Participant* resumed = nullptr;
  if (resume) {
    resumed = find(resume_sid);
    // A resume must match the session in both identity and room, so a valid token for someone else
    // can't take it over. Every mismatch gets the same answer.
    if (!resumed || resumed->identity != grant->identity || resumed->room != grant->room || refuse_resumes_) {
      co_await answer_plain(stream, req, http::status::not_found, "no session to resume");
      co_return;
    }
  }
  // From here the socket belongs to `ws`, so the HTTP refusals all have to come before this line.
  websocket::stream<beast::tcp_stream> ws(std::move(stream));
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  auto [aec] = co_await ws.async_accept(req, kTuple);
  if (aec) {
    co_return;
  }
  auto session = std::make_shared<Session>(std::move(ws));
  // Automatic subscription is on unless the query says "0"; leaving the parameter out keeps it on.
  Participant* p = resumed ? resumed : join(*grant, param("auto_subscribe") != "0");
  if (p == nullptr) {
    co_return;
  }
  if (resumed) {
    // The old socket's loop may still be waiting in receive(). Once it wakes it finds another
    // session in the participant and returns without starting a departure.
    if (p->session) {
      p->session->close();
    }
    p->session = session;
    p->session_token = token;
    // A closed socket sends nothing; the loop below then keeps the session for the next resume.
    const auto drop = std::exchange(p->drop_on_resume, SignalDropOnResume::none);
    if (drop == SignalDropOnResume::before_messages)
      session->close();
    wire::SignalResponse response;
    response.mutable_reconnect()->mutable_server_info()->set_version("brelk-mediaserver");
    session->send(response);
    // Everyone in the room as they are now: updates sent while the socket was down are lost.
    wire::SignalResponse everyone;
    for (const auto& sid : rooms_[p->room].order) {
      *everyone.mutable_update()->add_participants() = info_of(*find(sid), wire::ParticipantInfo::ACTIVE);
    }
    session->send(everyone);
    if (drop == SignalDropOnResume::after_messages)
      session->close_when_sent();
  } else {
    // The session goes in first, because send_to() drops what is meant for a participant without
    // one. The join answer is then sent ahead of the room's updates and the media.
    p->session = session;
    p->session_token = token;
    send_join(*p);
    broadcast_update(*p, wire::ParticipantInfo::JOINED);
    send_quality(*p);
    if (p->media) {
      p->media->start();
      forward_existing_tracks(*p);
    }
  }
  // A copy, because the participant can be removed while the loop waits; each round looks it up
  // again by this id instead of using `p`.
  const std::string sid = p->sid;
  for (;;) {
    auto request = co_await session->receive();
    auto* current = find(sid);
    if (!current || current->session != session) {
      co_return;  // left, or replaced by a resumed socket
    }
    if (!request) {
      // The socket went down without a leave: keep the session for a resume, for a while.
      current->session.reset();
      // The drop's number goes along with the timer, so that a timer from an earlier drop can tell
      // it is out of date.
      asio::co_spawn(io_, depart_unless_resumed(sid, ++current->signal_drops), asio::detached);
      co_return;
    }
    // False means the session has ended and `*current` may be gone, so nothing may touch it after
    // this.
    if (!handle(*current, std::move(*request))) {
      co_return;
    }
  }
}

// Removes the participant only if it is still without a socket since the same drop. If drop 1 is
// resumed and drop 2 follows, timer 1 finds signal_drops at 2 and does nothing; timer 2 then gives
// the client its full timeout.
asio::awaitable<void> Server::depart_unless_resumed(std::string sid, std::uint64_t drop) {
  asio::steady_timer wait(io_, settings_.departure_timeout);
  (void)co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
  if (auto* p = find(sid); p && !p->session && p->signal_drops == drop) {
    remove(*p, wire::SIGNAL_CLOSE, false);
  }
}

// Returns false when the session ends.
bool Server::handle(Participant& p, wire::SignalRequest request) {
  using R = wire::SignalRequest;
  // A participant may have no media, so the cases that need it test for it first. Cases that
  // remove the participant return at once, as `p` no longer exists then.
  switch (request.message_case()) {
    case R::kOffer:
      // Counted and stored before the drop test, so dropped offers show up in both. With
      // offers_to_drop at 2, the first two offers go no further than this and the third is
      // processed.
      ++p.publisher_offers;
      p.last_publisher_offer = request.offer().sdp();
      if (p.offers_to_drop > 0) {
        --p.offers_to_drop;
        break;
      }
      // Tracks missing from the offer are taken away before the media side handles it.
      unpublish_dropped(p, request.offer());
      if (p.media)
        p.media->publisher_offer(request.offer());
      break;
    case R::kAnswer:
      if (p.media)
        p.media->subscriber_answer(request.answer());
      break;
    case R::kTrickle:
      if (p.media)
        p.media->add_candidate(request.trickle());
      break;
    case R::kAddTrack:
      add_track(p, request.add_track());
      break;
    case R::kMute:
      for (auto& t : p.tracks) {
        if (t.sid() == request.mute().sid()) {
          t.set_muted(request.mute().muted());
          broadcast_update(p, wire::ParticipantInfo::ACTIVE);
        }
      }
      break;
    case R::kSubscription:
      // subscribe() dereferences the subscriber's media without a test of its own, so this check
      // has to stay.
      if (p.media) {
        for (const auto& track_sid : request.subscription().track_sids()) {
          subscribe(p, track_sid, request.subscription().subscribe());
        }
        for (const auto& pt : request.subscription().participant_tracks()) {
          for (const auto& track_sid : pt.track_sids()) {
            subscribe(p, track_sid, request.subscription().subscribe());
          }
        }
      }
      break;
    case R::kTrackSetting:
      if (p.media) {
        const auto& setting = request.track_setting();
        for (const auto& track_sid : setting.track_sids()) {
          auto* publisher = owner_of(track_sid);
          if (!publisher || publisher == &p || !publisher->media)
            continue;
          // A size asked for picks the layer that fits it; the quality is the older clients' way.
          int quality = static_cast<int>(setting.quality());
          // `disabled` wins over a size, and a size over the quality. One dimension is enough:
          // width 640 with height 0 still picks by size.
          if (setting.disabled()) {
            quality = kQualityOff;
          } else if (setting.width() > 0 || setting.height() > 0) {
            for (const auto& t : publisher->tracks) {
              if (t.sid() == track_sid)
                quality = quality_for_dimensions(t, setting.width(), setting.height());
            }
          }
          publisher->media->set_quality(track_sid, *p.media, quality);
        }
      }
      break;
    case R::kSubscriptionPermission:
      set_permissions(p, request.subscription_permission());
      break;
    case R::kUpdateMetadata:
      update_metadata(p, request.update_metadata());
      break;
    case R::kLeave:
      // Removes the participant at once, with no departure timer: a client that says it leaves is
      // not expected to resume.
      remove(p, wire::CLIENT_INITIATED, false);
      return false;
    case R::kSimulate:
      return simulate(p, request.simulate());
    case R::kPing: {
      wire::SignalResponse response;
      response.set_pong(request.ping());
      p.session->send(response);
      break;
    }
    case R::kPingReq: {
      wire::SignalResponse response;
      // Echoes the client's own timestamp and adds the server's clock in milliseconds since the
      // epoch.
      response.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
      response.mutable_pong_resp()->set_timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count());
      p.session->send(response);
      break;
    }
    // Other requests are ignored and the session goes on.
    default:
      break;
  }
  return true;
}

}  // namespace brelk::mediaserver
