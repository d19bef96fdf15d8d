#include "testing/mediaserver/media_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url.hpp>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/log/log.h"
#include "platform/mediaroom/wire/signal.pb.h"
#include "testing/mediaserver/access_token.h"
#include "testing/mediaserver/room_media.h"

namespace brelk::mediaserver {
namespace {

constexpr std::string_view kLogTarget = "brelk_mediaserver::server";
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace wire = brelk::mediaroom::wire;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

class Session;

struct Participant {
  std::string sid;
  std::string identity;
  std::string name;
  std::string metadata;
  AccessGrant grant;
  std::string room;
  std::int64_t joined_at = 0;
  std::uint32_t version = 0;
  std::vector<wire::TrackInfo> tracks;
  std::map<std::string, std::string> track_cids;  // track sid -> the client's id of it
  std::set<std::string> offered_cids;             // tracks the client's offers have carried
  // Who may subscribe to this participant's tracks (empty with `allow_all`: everyone).
  bool allow_all = true;
  std::vector<wire::TrackPermission> permissions;
  std::shared_ptr<Session> session;  // null while the signalling socket is down
  std::string session_token;
  std::unique_ptr<ParticipantMedia> media;
  bool speaking = false;
  bool auto_subscribe = true;
  // Tracks asked for one by one (without automatic subscription, or after turning one off).
  std::set<std::string> wanted_tracks;
};

// One signalling WebSocket. Lives on the server's single thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(websocket::stream<beast::tcp_stream> ws) : ws_(std::move(ws)) { ws_.binary(true); }

  void send(const wire::SignalResponse& response) {
    if (closed_) {
      return;
    }
    outbox_.push_back(response.SerializeAsString());
    if (!writing_) {
      writing_ = true;
      asio::co_spawn(ws_.get_executor(), write_loop(shared_from_this()), asio::detached);
    }
  }

  asio::awaitable<std::optional<wire::SignalRequest>> receive() {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws_.async_read(buffer, kTuple);
    if (ec) {
      co_return std::nullopt;
    }
    wire::SignalRequest request;
    if (!request.ParseFromArray(buffer.data().data(), static_cast<int>(n))) {
      co_return std::nullopt;
    }
    co_return request;
  }

  void close() {
    if (closed_) {
      return;
    }
    closed_ = true;
    beast::get_lowest_layer(ws_).close();
  }

  // Closes once everything queued so far has been written, so a last message (a leave) is not cut off.
  void close_when_sent() {
    if (!writing_) {
      close();
    } else {
      close_when_sent_ = true;
    }
  }

  bool closed() const { return closed_; }

 private:
  static asio::awaitable<void> write_loop(std::shared_ptr<Session> self) {
    while (!self->outbox_.empty() && !self->closed_) {
      std::string bytes = std::move(self->outbox_.front());
      self->outbox_.pop_front();
      auto [ec, n] = co_await self->ws_.async_write(asio::buffer(bytes), kTuple);
      (void)n;
      if (ec) {
        break;
      }
    }
    self->outbox_.clear();
    self->writing_ = false;
    if (self->close_when_sent_) {
      self->close();
    }
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closed_ = false;
  bool close_when_sent_ = false;
};

std::string random_id(std::string_view prefix, std::uint64_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out(prefix);
  std::uint64_t x = n * 0x9E3779B97F4A7C15ull + 0x1234567;
  for (int i = 0; i < 12; ++i) {
    out.push_back(kAlphabet[x % (sizeof(kAlphabet) - 1)]);
    x = x / (sizeof(kAlphabet) - 1) + (x << 7) + n;
  }
  return out;
}

class Server final : public MediaServer, public MediaEvents {
 public:
  explicit Server(MediaServerSettings settings)
      : settings_(std::move(settings)), work_(asio::make_work_guard(io_)), acceptor_(io_) {}

  ~Server() override {
    asio::post(io_, [this] { shutdown(); });
    work_.reset();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  Result<void> listen() {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(settings_.bind_address, ec);
    if (ec) {
      return fail("mediaserver: bad bind address");
    }
    asio::ip::tcp::endpoint endpoint(address, settings_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec)
      acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
      acceptor_.bind(endpoint, ec);
    if (!ec)
      acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      return fail("mediaserver: cannot listen: " + ec.message());
    }
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, accept_loop(), asio::detached);
    asio::co_spawn(io_, speaker_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
    return {};
  }

  std::string url() const override { return "ws://" + settings_.bind_address + ":" + std::to_string(port_); }
  std::uint16_t port() const override { return port_; }

  std::vector<std::string> participants(const std::string& room) const override {
    std::promise<std::vector<std::string>> done;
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

  void drop_signal(const std::string& identity) override {
    for_identity(identity, [](Participant& p) {
      if (p.session) {
        p.session->close();
        p.session.reset();
      }
    });
  }

  void unpublish_track(const std::string& identity, const std::string& track_sid) override {
    for_identity(identity, [&](Participant& p) { remove_track(p, track_sid); });
  }

  std::string refresh_token(const std::string& identity) override {
    std::string token;
    for_identity(identity, [&](Participant& p) {
      token = mint_for(p.grant);
      wire::SignalResponse response;
      response.set_refresh_token(token);
      send_to(p.sid, response);
    });
    return token;
  }

  void move_participant(const std::string& identity, const std::string& room) override {
    for_identity(identity, [&](Participant& p) { move(p, room); });
  }

  void request_resume(const std::string& identity) override {
    for_identity(identity, [](Participant& p) {
      if (p.session) {
        wire::SignalResponse response;
        response.mutable_leave()->set_can_reconnect(true);
        response.mutable_leave()->set_action(wire::LeaveRequest::RESUME);
        p.session->send(response);
      }
    });
  }

  void refuse_resumes(bool refuse) override { set_on_server_thread(refuse_resumes_, refuse); }

  void hold_resumes(bool hold) override { set_on_server_thread(hold_resumes_, hold); }

  void refuse_joins(bool refuse) override { set_on_server_thread(refuse_joins_, refuse); }

  void demand_full_reconnect(const std::string& identity) override {
    for_identity(identity, [this](Participant& p) {
      if (p.session) {
        wire::SignalResponse response;
        response.mutable_leave()->set_can_reconnect(true);
        response.mutable_leave()->set_reason(wire::SERVER_SHUTDOWN);
        response.mutable_leave()->set_action(wire::LeaveRequest::RECONNECT);
        p.session->send(response);
        p.session->close_when_sent();
        p.session.reset();
      }
      remove(p, wire::SERVER_SHUTDOWN, false);
    });
  }

  std::string session_token(const std::string& identity) const override {
    std::string token;
    const_cast<Server*>(this)->for_identity(identity, [&](Participant& p) {
      if (p.session)
        token = p.session_token;
    });
    return token;
  }

  // ---- MediaEvents: called on the server thread ----

  void send_to(const std::string& participant_sid, wire::SignalResponse response) override {
    if (auto* p = find(participant_sid); p && p->session) {
      p->session->send(response);
    }
  }

  void data_from(const std::string& participant_sid, wire::DataPacket packet) override {
    auto* from = find(participant_sid);
    if (!from || !from->grant.can_publish_data) {
      return;
    }
    // The server, not the sender, says who sent a packet.
    packet.set_participant_identity(from->identity);
    packet.set_participant_sid(from->sid);
    if (packet.has_user()) {
      packet.mutable_user()->set_participant_identity(from->identity);
      packet.mutable_user()->set_participant_sid(from->sid);
    }
    std::vector<std::string> destinations(packet.destination_identities().begin(),
                                          packet.destination_identities().end());
    if (destinations.empty() && packet.has_user()) {
      destinations.assign(packet.user().destination_identities().begin(),
                          packet.user().destination_identities().end());
    }
    for (const auto& sid : rooms_[from->room].order) {
      auto* to = find(sid);
      if (to == from || !to->media) {
        continue;
      }
      if (!destinations.empty() &&
          std::find(destinations.begin(), destinations.end(), to->identity) == destinations.end()) {
        continue;
      }
      to->media->send_data(packet);
    }
  }

  void track_ready(const std::string& participant_sid, const std::string& track_sid) override {
    auto* from = find(participant_sid);
    if (!from) {
      return;
    }
    for (const auto& sid : rooms_[from->room].order) {
      auto* to = find(sid);
      const bool wanted = to->auto_subscribe || to->wanted_tracks.contains(track_sid);
      if (to != from && wanted && may_subscribe(*to, *from, track_sid)) {
        from->media->forward_track(track_sid, *to->media);
      }
    }
  }

 private:
  struct RoomState {
    std::string sid;
    std::vector<std::string> order;  // participant sids in join order
    std::int64_t created = 0;
  };

  // The server's switches are read on its thread only.
  void set_on_server_thread(bool& flag, bool value) {
    std::promise<void> done;
    asio::post(io_, [&] {
      flag = value;
      done.set_value();
    });
    done.get_future().wait();
  }

  // Runs `fn` on the server's thread for every participant with this identity and waits for it.
  template <class Fn>
  void for_identity(const std::string& identity, Fn fn) {
    std::promise<void> done;
    asio::post(io_, [&] {
      std::vector<Participant*> matching;
      for (auto& [sid, p] : participants_) {
        if (p->identity == identity)
          matching.push_back(p.get());
      }
      for (auto* p : matching)
        fn(*p);
      done.set_value();
    });
    done.get_future().wait();
  }

  // Tokens the server hands out itself (refreshed, after a move) last an hour.
  std::string mint_for(const AccessGrant& grant) const {
    return mint_access_token(settings_.api_key, settings_.api_secret, grant, std::chrono::system_clock::now(),
                             std::chrono::hours(1));
  }

  Participant* find(const std::string& sid) {
    auto it = participants_.find(sid);
    return it == participants_.end() ? nullptr : it->second.get();
  }

  static bool may_subscribe(const Participant& subscriber, const Participant& publisher,
                            const std::string& track_sid) {
    if (!subscriber.grant.can_subscribe || !subscriber.media) {
      return false;
    }
    if (publisher.allow_all) {
      return true;
    }
    for (const auto& perm : publisher.permissions) {
      if (perm.participant_identity() == subscriber.identity || perm.participant_sid() == subscriber.sid) {
        return perm.all_tracks() || std::find(perm.track_sids().begin(), perm.track_sids().end(),
                                              track_sid) != perm.track_sids().end();
      }
    }
    return false;
  }

  wire::ParticipantInfo info_of(const Participant& p, wire::ParticipantInfo::State state) const {
    wire::ParticipantInfo info;
    info.set_sid(p.sid);
    info.set_identity(p.identity);
    info.set_name(p.name);
    info.set_metadata(p.metadata);
    info.set_state(state);
    info.set_joined_at(p.joined_at);
    info.set_version(p.version);
    info.set_is_publisher(!p.tracks.empty());
    for (const auto& t : p.tracks) {
      *info.add_tracks() = t;
    }
    auto* perm = info.mutable_permission();
    perm->set_can_publish(p.grant.can_publish);
    perm->set_can_subscribe(p.grant.can_subscribe);
    perm->set_can_publish_data(p.grant.can_publish_data);
    return info;
  }

  wire::Room room_info(const std::string& name) {
    auto& r = rooms_[name];
    wire::Room room;
    room.set_sid(r.sid);
    room.set_name(name);
    room.set_creation_time(r.created);
    room.set_num_participants(static_cast<std::uint32_t>(r.order.size()));
    return room;
  }

  void broadcast_update(Participant& p, wire::ParticipantInfo::State state) {
    ++p.version;
    wire::SignalResponse response;
    *response.mutable_update()->add_participants() = info_of(p, state);
    for (const auto& sid : rooms_[p.room].order) {
      if (sid != p.sid) {
        send_to(sid, response);
      }
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(kTuple);
      if (ec) {
        co_return;
      }
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> refuse(beast::tcp_stream& stream, const http::request<http::string_body>& req,
                               http::status status, std::string text) {
    http::response<http::string_body> res{status, req.version()};
    res.set(http::field::content_type, "text/plain");
    res.body() = std::move(text);
    res.prepare_payload();
    co_await http::async_write(stream, res, kTuple);
    stream.close();
  }

  asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    stream.expires_after(std::chrono::seconds(10));
    auto [ec, n] = co_await http::async_read(stream, buffer, req, kTuple);
    (void)n;
    if (ec) {
      co_return;
    }
    stream.expires_never();
    auto target = boost::urls::parse_origin_form(req.target());
    if (!target || !target->path().ends_with("/rtc")) {
      co_await refuse(stream, req, http::status::not_found, "not found");
      co_return;
    }
    auto params = target->params();
    auto param = [&](std::string_view key) -> std::string {
      auto it = params.find(key);
      return it == params.end() ? std::string() : std::string((*it).value);
    };
    auto grant = verify_access_token(param("access_token"), settings_.api_key, settings_.api_secret,
                                     std::chrono::system_clock::now());
    if (!grant) {
      LOG_INFO("mediaserver: refused a join: {}", grant.error().message());
      co_await refuse(stream, req, http::status::unauthorized, grant.error().message());
      co_return;
    }
    if (!websocket::is_upgrade(req)) {
      co_await refuse(stream, req, http::status::bad_request, "expected a WebSocket upgrade");
      co_return;
    }
    const bool resume = param("reconnect") == "1";
    const std::string resume_sid = param("sid");
    if (!resume && refuse_joins_) {
      co_await refuse(stream, req, http::status::service_unavailable, "not taking joins");
      co_return;
    }
    for (asio::steady_timer wait(io_); resume && hold_resumes_;) {
      wait.expires_after(std::chrono::milliseconds(20));
      co_await wait.async_wait(kTuple);
    }
    Participant* resumed = nullptr;
    if (resume) {
      resumed = find(resume_sid);
      if (!resumed || resumed->identity != grant->identity || resumed->room != grant->room ||
          refuse_resumes_) {
        co_await refuse(stream, req, http::status::not_found, "no session to resume");
        co_return;
      }
    }
    websocket::stream<beast::tcp_stream> ws(std::move(stream));
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    auto [aec] = co_await ws.async_accept(req, kTuple);
    if (aec) {
      co_return;
    }
    auto session = std::make_shared<Session>(std::move(ws));
    Participant* p = resumed ? resumed : join(*grant, param("auto_subscribe") != "0");
    if (p == nullptr) {
      co_return;
    }
    if (resumed) {
      if (p->session) {
        p->session->close();
      }
      p->session = session;
      p->session_token = param("access_token");
      wire::SignalResponse response;
      response.mutable_reconnect()->mutable_server_info()->set_version("brelk-mediaserver");
      session->send(response);
      // Everyone in the room as they are now: updates sent while the socket was down are lost.
      wire::SignalResponse everyone;
      for (const auto& sid : rooms_[p->room].order) {
        *everyone.mutable_update()->add_participants() = info_of(*find(sid), wire::ParticipantInfo::ACTIVE);
      }
      session->send(everyone);
    } else {
      p->session = session;
      p->session_token = param("access_token");
      send_join(*p);
      broadcast_update(*p, wire::ParticipantInfo::JOINED);
      send_quality(*p);
      if (p->media) {
        p->media->start();
        forward_existing_tracks(*p);
      }
    }
    const std::string sid = p->sid;
    for (;;) {
      auto request = co_await session->receive();
      auto* current = find(sid);
      if (!current || current->session != session) {
        co_return;  // left, or replaced by a resumed socket
      }
      if (!request) {
        // The socket went down without a leave: keep the session for a resume.
        current->session.reset();
        co_return;
      }
      if (!handle(*current, std::move(*request))) {
        co_return;
      }
    }
  }

  Participant* join(const AccessGrant& grant, bool auto_subscribe) {
    // A second join with the same identity replaces the first.
    if (auto existing = rooms_.find(grant.room); existing != rooms_.end()) {
      for (const auto& sid : std::vector<std::string>(existing->second.order)) {
        if (auto* other = find(sid); other && other->identity == grant.identity) {
          remove(*other, wire::DUPLICATE_IDENTITY, true);
        }
      }
    }
    auto& room = rooms_[grant.room];
    if (room.sid.empty()) {
      room.sid = random_id("RM_", ++counter_);
      room.created = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    }
    auto p = std::make_unique<Participant>();
    p->sid = random_id("PA_", ++counter_);
    p->identity = grant.identity;
    p->name = grant.name;
    p->metadata = grant.metadata;
    p->grant = grant;
    p->room = grant.room;
    p->auto_subscribe = auto_subscribe;
    p->joined_at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto media = make_participant_media(
        io_.get_executor(), *this, p->sid,
        {.loopback_ice = settings_.loopback_ice, .jitter_latency_ms = settings_.jitter_latency_ms});
    if (media) {
      p->media = std::move(*media);
    }
    if (!media) {
      LOG_WARN("mediaserver: no media for {}: {}", p->sid, media.error().chain_text());
    }
    LOG_INFO("mediaserver: {} joined {} as {}", p->identity, p->room, p->sid);
    auto* raw = p.get();
    participants_[p->sid] = std::move(p);
    room.order.push_back(raw->sid);
    return raw;
  }

  void send_join(Participant& p) {
    wire::SignalResponse response;
    auto* join = response.mutable_join();
    *join->mutable_room() = room_info(p.room);
    *join->mutable_participant() = info_of(p, wire::ParticipantInfo::JOINED);
    for (const auto& sid : rooms_[p.room].order) {
      if (sid != p.sid) {
        *join->add_other_participants() = info_of(*find(sid), wire::ParticipantInfo::ACTIVE);
      }
    }
    join->set_server_version("brelk-mediaserver");
    join->set_subscriber_primary(true);
    join->set_ping_interval(5);
    join->set_ping_timeout(15);
    join->mutable_server_info()->set_version("brelk-mediaserver");
    join->mutable_server_info()->set_protocol(15);
    join->mutable_client_configuration()->set_resume_connection(wire::ENABLED);
    auto* opus = join->add_enabled_publish_codecs();
    opus->set_mime("audio/opus");
    p.session->send(response);
  }

  // A newcomer who subscribes automatically gets what the others already publish.
  void forward_existing_tracks(Participant& p) {
    if (!p.auto_subscribe) {
      return;
    }
    for (const auto& sid : rooms_[p.room].order) {
      auto* other = find(sid);
      if (other == &p || !other->media) {
        continue;
      }
      for (const auto& t : other->tracks) {
        if (may_subscribe(p, *other, t.sid()))
          other->media->forward_track(t.sid(), *p.media);
      }
    }
  }

  void send_quality(Participant& p) {
    wire::SignalResponse response;
    for (const auto& sid : rooms_[p.room].order) {
      auto* q = response.mutable_connection_quality()->add_updates();
      q->set_participant_sid(sid);
      q->set_quality(wire::EXCELLENT);
      q->set_score(4.5f);
    }
    for (const auto& sid : rooms_[p.room].order) {
      send_to(sid, response);
    }
  }

  // Returns false when the session ends.
  bool handle(Participant& p, wire::SignalRequest request) {
    using R = wire::SignalRequest;
    switch (request.message_case()) {
      case R::kOffer:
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
          const int quality = setting.disabled() ? kQualityOff : static_cast<int>(setting.quality());
          for (const auto& track_sid : setting.track_sids()) {
            if (auto* publisher = owner_of(track_sid); publisher && publisher != &p && publisher->media) {
              publisher->media->set_quality(track_sid, *p.media, quality);
            }
          }
        }
        break;
      case R::kSubscriptionPermission:
        set_permissions(p, request.subscription_permission());
        break;
      case R::kLeave:
        remove(p, wire::CLIENT_INITIATED, false);
        return false;
      case R::kPing: {
        wire::SignalResponse response;
        response.set_pong(request.ping());
        p.session->send(response);
        break;
      }
      case R::kPingReq: {
        wire::SignalResponse response;
        response.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
        response.mutable_pong_resp()->set_timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::system_clock::now().time_since_epoch())
                                                        .count());
        p.session->send(response);
        break;
      }
      default:
        break;
    }
    return true;
  }

  void add_track(Participant& p, const wire::AddTrackRequest& add) {
    if (!p.grant.can_publish) {
      return;
    }
    wire::TrackInfo track;
    track.set_sid(random_id("TR_", ++counter_));
    track.set_type(add.type());
    track.set_name(add.name());
    track.set_muted(add.muted());
    track.set_source(add.source());
    track.set_width(add.width());
    track.set_height(add.height());
    track.set_disable_dtx(add.disable_dtx());
    track.set_stereo(add.stereo());
    track.set_encryption(add.encryption());
    track.set_stream(add.stream());
    if (add.type() == wire::AUDIO) {
      track.set_mime_type("audio/opus");
    } else {
      std::string codec = "VP8";
      if (add.simulcast_codecs_size() > 0 && !add.simulcast_codecs(0).codec().empty()) {
        codec = add.simulcast_codecs(0).codec();
        std::transform(codec.begin(), codec.end(), codec.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      }
      track.set_mime_type("video/" + codec);
    }
    std::map<std::uint32_t, int> layer_ssrcs;
    for (const auto& layer : add.layers()) {
      *track.add_layers() = layer;
      if (layer.ssrc() != 0) {
        layer_ssrcs[layer.ssrc()] = layer.quality();
      }
    }
    track.set_simulcast(add.layers_size() > 1);
    p.tracks.push_back(track);
    p.track_cids[track.sid()] = add.cid();
    if (p.media) {
      p.media->expect_track(add.cid(), track.sid(), std::move(layer_ssrcs));
    }
    wire::SignalResponse response;
    response.mutable_track_published()->set_cid(add.cid());
    *response.mutable_track_published()->mutable_track() = track;
    p.session->send(response);
    broadcast_update(p, wire::ParticipantInfo::ACTIVE);
  }

  // A track the client's offers carried and this one does not was unpublished by the client.
  void unpublish_dropped(Participant& p, const wire::SessionDescription& offer) {
    std::set<std::string> now;
    for (const auto& [mid, cid] : offer.mid_to_track_id())
      now.insert(cid);
    std::vector<std::string> gone;
    for (const auto& [track_sid, cid] : p.track_cids) {
      if (p.offered_cids.contains(cid) && !now.contains(cid))
        gone.push_back(track_sid);
    }
    p.offered_cids.insert(now.begin(), now.end());
    for (const auto& track_sid : gone)
      remove_track(p, track_sid, false);
  }

  // Takes a published track away: nobody receives it any more and the room sees it go.
  void remove_track(Participant& p, const std::string& track_sid, bool tell_owner = true) {
    const auto it =
        std::find_if(p.tracks.begin(), p.tracks.end(), [&](const auto& t) { return t.sid() == track_sid; });
    if (it == p.tracks.end()) {
      return;
    }
    p.tracks.erase(it);
    if (auto cid = p.track_cids.find(track_sid); cid != p.track_cids.end()) {
      p.offered_cids.erase(cid->second);
      p.track_cids.erase(cid);
    }
    for (const auto& sid : rooms_[p.room].order) {
      if (auto* other = find(sid); other != &p && other->media && p.media) {
        p.media->stop_forward(track_sid, *other->media);
      }
    }
    LOG_INFO("mediaserver: track {} of {} unpublished", track_sid, p.identity);
    if (tell_owner) {
      wire::SignalResponse response;
      response.mutable_track_unpublished()->set_track_sid(track_sid);
      send_to(p.sid, response);
    }
    broadcast_update(p, wire::ParticipantInfo::ACTIVE);
  }

  // Takes the participant out of its room into another, keeping its connection and media.
  void move(Participant& p, const std::string& room_name) {
    if (p.room == room_name) {
      return;
    }
    auto unlink = [](Participant& publisher, Participant& subscriber) {
      if (!publisher.media || !subscriber.media)
        return;
      for (const auto& t : publisher.tracks)
        publisher.media->stop_forward(t.sid(), *subscriber.media);
    };
    const std::string old_room = p.room;
    for (const auto& sid : rooms_[old_room].order) {
      if (auto* other = find(sid); other != &p) {
        unlink(*other, p);
        unlink(p, *other);
      }
    }
    wire::SignalResponse gone;
    auto* info = gone.mutable_update()->add_participants();
    *info = info_of(p, wire::ParticipantInfo::DISCONNECTED);
    info->set_disconnect_reason(wire::MIGRATION);
    std::erase(rooms_[old_room].order, p.sid);
    for (const auto& sid : rooms_[old_room].order) {
      send_to(sid, gone);
    }
    if (rooms_[old_room].order.empty()) {
      rooms_.erase(old_room);
    }

    p.room = room_name;
    p.grant.room = room_name;
    auto& room = rooms_[room_name];
    if (room.sid.empty()) {
      room.sid = random_id("RM_", ++counter_);
      room.created = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    }
    room.order.push_back(p.sid);
    LOG_INFO("mediaserver: {} moved from {} to {}", p.identity, old_room, room_name);

    wire::SignalResponse moved;
    auto* m = moved.mutable_room_moved();
    *m->mutable_room() = room_info(room_name);
    m->set_token(mint_for(p.grant));
    *m->mutable_participant() = info_of(p, wire::ParticipantInfo::ACTIVE);
    for (const auto& sid : room.order) {
      if (sid != p.sid) {
        *m->add_other_participants() = info_of(*find(sid), wire::ParticipantInfo::ACTIVE);
      }
    }
    send_to(p.sid, moved);
    broadcast_update(p, wire::ParticipantInfo::JOINED);
    for (const auto& sid : room.order) {
      auto* other = find(sid);
      if (other == &p || !other->media || !p.media) {
        continue;
      }
      for (const auto& t : other->tracks) {
        if (p.auto_subscribe && may_subscribe(p, *other, t.sid()))
          other->media->forward_track(t.sid(), *p.media);
      }
      for (const auto& t : p.tracks) {
        if (other->auto_subscribe && may_subscribe(*other, p, t.sid()))
          p.media->forward_track(t.sid(), *other->media);
      }
    }
  }

  Participant* owner_of(const std::string& track_sid) {
    for (auto& [sid, p] : participants_) {
      for (const auto& t : p->tracks) {
        if (t.sid() == track_sid) {
          return p.get();
        }
      }
    }
    return nullptr;
  }

  void subscribe(Participant& subscriber, const std::string& track_sid, bool on) {
    auto* publisher = owner_of(track_sid);
    if (!publisher || publisher == &subscriber || publisher->room != subscriber.room || !publisher->media) {
      return;
    }
    if (!on) {
      subscriber.wanted_tracks.erase(track_sid);
      publisher->media->stop_forward(track_sid, *subscriber.media);
      return;
    }
    // Kept, so a track that is not flowing yet is sent once it is.
    subscriber.wanted_tracks.insert(track_sid);
    if (may_subscribe(subscriber, *publisher, track_sid)) {
      publisher->media->forward_track(track_sid, *subscriber.media);
    }
  }

  void set_permissions(Participant& p, const wire::SubscriptionPermission& perm) {
    p.allow_all = perm.all_participants();
    p.permissions.assign(perm.track_permissions().begin(), perm.track_permissions().end());
    for (const auto& sid : rooms_[p.room].order) {
      auto* other = find(sid);
      if (other == &p) {
        continue;
      }
      for (const auto& t : p.tracks) {
        const bool allowed = may_subscribe(*other, p, t.sid());
        if (p.media && other->media) {
          if (allowed) {
            p.media->forward_track(t.sid(), *other->media);
          } else {
            p.media->stop_forward(t.sid(), *other->media);
          }
        }
        wire::SignalResponse response;
        auto* update = response.mutable_subscription_permission_update();
        update->set_participant_sid(p.sid);
        update->set_track_sid(t.sid());
        update->set_allowed(allowed);
        send_to(other->sid, response);
      }
    }
  }

  void remove(Participant& p, wire::DisconnectReason reason, bool tell_client) {
    const std::string sid = p.sid;
    LOG_INFO("mediaserver: {} left {} (reason {})", p.identity, p.room, static_cast<int>(reason));
    auto& room = rooms_[p.room];
    if (tell_client && p.session) {
      wire::SignalResponse response;
      response.mutable_leave()->set_reason(reason);
      response.mutable_leave()->set_action(wire::LeaveRequest::DISCONNECT);
      p.session->send(response);
    }
    for (const auto& other_sid : room.order) {
      if (auto* other = find(other_sid); other != &p && other->media && p.media) {
        p.media->drop_peer(*other->media);
        other->media->drop_peer(*p.media);
      }
    }
    wire::SignalResponse response;
    auto* info = response.mutable_update()->add_participants();
    *info = info_of(p, wire::ParticipantInfo::DISCONNECTED);
    info->set_disconnect_reason(reason);
    std::erase(room.order, sid);
    for (const auto& other_sid : room.order) {
      send_to(other_sid, response);
    }
    auto owned = std::move(participants_[sid]);
    participants_.erase(sid);
    if (owned->session && !tell_client) {
      owned->session->close();
    }
    if (owned->session && tell_client) {
      owned->session->close_when_sent();
    }
    if (room.order.empty()) {
      rooms_.erase(owned->room);
    }
  }

  asio::awaitable<void> speaker_loop() {
    asio::steady_timer timer(io_);
    for (;;) {
      timer.expires_after(settings_.speaker_interval);
      auto [ec] = co_await timer.async_wait(kTuple);
      if (ec || stopping_) {
        co_return;
      }
      for (auto& [name, room] : rooms_) {
        wire::SignalResponse response;
        for (const auto& sid : room.order) {
          auto* p = find(sid);
          const float level = p->media ? p->media->take_audio_level() : 0.0f;
          const bool speaking = level > 0.0f;
          if (speaking != p->speaking) {
            p->speaking = speaking;
            auto* s = response.mutable_speakers_changed()->add_speakers();
            s->set_sid(p->sid);
            s->set_level(level);
            s->set_active(speaking);
          }
        }
        if (response.has_speakers_changed()) {
          for (const auto& sid : room.order) {
            send_to(sid, response);
          }
        }
      }
    }
  }

  void shutdown() {
    stopping_ = true;
    boost::system::error_code ec;
    acceptor_.close(ec);
    for (auto& [sid, p] : participants_) {
      if (p->session) {
        p->session->close();
      }
    }
    participants_.clear();
    rooms_.clear();
    io_.stop();
  }

  MediaServerSettings settings_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  std::uint64_t counter_ = 0;
  bool stopping_ = false;
  bool refuse_resumes_ = false;
  bool hold_resumes_ = false;
  bool refuse_joins_ = false;
  std::map<std::string, std::unique_ptr<Participant>> participants_;
  std::map<std::string, RoomState> rooms_;
};

}  // namespace

Result<std::unique_ptr<MediaServer>> MediaServer::start(MediaServerSettings settings) {
  if (settings.api_secret.empty()) {
    return fail("mediaserver: an API secret is required");
  }
  auto server = std::make_unique<Server>(std::move(settings));
  if (auto ok = server->listen(); !ok) {
    return std::unexpected(ok.error());
  }
  return server;
}

}  // namespace brelk::mediaserver
