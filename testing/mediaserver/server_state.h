#pragma once

// The server double, shared by the files that implement it (media_server.cpp and server_*.cpp in this
// folder) and nothing else.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/mediaserver/media_server.h"
#include "testing/mediaserver/room_media.h"
#include "testing/mediaserver/session.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::mediaserver {

inline constexpr std::string_view kLogTarget = "brelk_mediaserver::server";
namespace http = beast::http;

// An id of `prefix` and twelve characters, different for every `n`.
std::string random_id(std::string_view prefix, std::uint64_t n);

// A simulated fault for the participant's next resume: its socket closes before the server says anything,
// or once the server has answered.
enum class SignalDropOnResume { none, before_messages, after_messages };

struct Participant {
  std::string sid;
  std::string identity;
  std::string name;
  std::string metadata;
  std::map<std::string, std::string> attributes;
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
  std::uint64_t signal_drops = 0;    // how often it went down: each drop has a departure of its own
  std::string session_token;
  SignalDropOnResume drop_on_resume = SignalDropOnResume::none;
  int offers_to_drop = 0;
  int publisher_offers = 0;
  std::string last_publisher_offer;
  std::unique_ptr<ParticipantMedia> media;
  bool speaking = false;
  bool auto_subscribe = true;
  // Tracks asked for one by one (without automatic subscription, or after turning one off).
  std::set<std::string> wanted_tracks;
};

class Server final : public MediaServer, public MediaEvents {
 public:
  explicit Server(MediaServerSettings settings)
      : settings_(std::move(settings)), work_(asio::make_work_guard(io_)), acceptor_(io_) {}
  ~Server() override;

  // In media_server.cpp: listening, and the thread everything else runs on.
  Result<void> listen();
  std::string url() const override { return "ws://" + settings_.bind_address + ":" + std::to_string(port_); }
  std::uint16_t port() const override { return port_; }

  // In server_hooks.cpp: the tests' hooks, each run on the server's thread.
  std::vector<std::string> participants(const std::string& room) const override;
  void drop_signal(const std::string& identity) override;
  void unpublish_track(const std::string& identity, const std::string& track_sid) override;
  std::string refresh_token(const std::string& identity) override;
  void move_participant(const std::string& identity, const std::string& room) override;
  void request_resume(const std::string& identity) override;
  void refuse_resumes(bool refuse) override { set_on_server_thread(refuse_resumes_, refuse); }
  void hold_resumes(bool hold) override { set_on_server_thread(hold_resumes_, hold); }
  void refuse_joins(bool refuse) override { set_on_server_thread(refuse_joins_, refuse); }
  int held_resumes() const override { return read_on_server_thread(held_resumes_); }
  void ignore_track_requests(bool ignore) override { set_on_server_thread(ignore_track_requests_, ignore); }
  int ignored_track_requests() const override { return read_on_server_thread(ignored_track_requests_); }
  void demand_full_reconnect(const std::string& identity) override;
  std::string session_token(const std::string& identity) const override;
  void stall_media(const std::string& publisher, const std::string& subscriber, Stall stall) override;
  void lift_stall(const std::string& publisher, const std::string& subscriber) override;
  std::uint64_t packets_received(const std::string& publisher) const override;
  std::uint64_t packets_forwarded(const std::string& publisher, const std::string& subscriber) const override;
  void drop_publisher_offers(const std::string& identity, int count) override;
  int publisher_offers(const std::string& identity) const override;
  std::string last_publisher_offer(const std::string& identity) const override;

  // In server_tracks.cpp: MediaEvents, called on the server thread.
  void send_to(const std::string& participant_sid, wire::SignalResponse response) override;
  void data_from(const std::string& participant_sid, wire::DataPacket packet) override;
  void track_ready(const std::string& participant_sid, const std::string& track_sid) override;

 private:
  struct RoomState {
    std::string sid;
    std::vector<std::string> order;  // participant sids in join order
    std::int64_t created = 0;
  };

  // In media_server.cpp: listening, and the thread everything else runs on.
  asio::awaitable<void> accept_loop();
  void shutdown();

  // In server_hooks.cpp: the tests' hooks.
  void set_on_server_thread(bool& flag, bool value);
  int read_on_server_thread(const int& count) const;
  // Stalls the forwards from every session of `publisher` to every session of `subscriber`.
  void apply_stalls(const std::string& publisher, const std::string& subscriber);
  // Runs `fn(from, to)` for every session of `publisher` and every session of `subscriber` that both have
  // their media (on the server's thread).
  template <class Fn>
  void for_media_pairs(const std::string& publisher, const std::string& subscriber, Fn fn) const {
    for (const auto& [from_sid, from] : participants_) {
      for (const auto& [to_sid, to] : participants_) {
        if (from->identity == publisher && to->identity == subscriber && from->media && to->media)
          fn(*from->media, *to->media);
      }
    }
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
  std::string mint_for(const AccessGrant& grant) const;

  // In server_signal.cpp: a signalling connection and its requests.
  asio::awaitable<void> answer_plain(beast::tcp_stream& stream, const http::request<http::string_body>& req,
                                     http::status status, std::string text);
  asio::awaitable<void> serve(asio::ip::tcp::socket socket);
  bool handle(Participant& p, wire::SignalRequest request);
  // In server_simulate.cpp: what a client asks the server to simulate. Returns false when the session ends.
  bool simulate(Participant& p, const wire::SimulateScenario& scenario);
  // Asks the participant to join again in a new session and ends its current one.
  void issue_full_reconnect(Participant& p);
  // Ends the session `sid` unless a socket resumed it within the departure timeout.
  asio::awaitable<void> depart_unless_resumed(std::string sid, std::uint64_t drop);

  // In server_rooms.cpp: the rooms and who is in them.
  Participant* find(const std::string& sid);
  RoomState& open_room(const std::string& name);
  wire::ParticipantInfo info_of(const Participant& p, wire::ParticipantInfo::State state) const;
  wire::Room room_info(const std::string& name);
  void broadcast_update(Participant& p, wire::ParticipantInfo::State state);
  Participant* join(const AccessGrant& grant, bool auto_subscribe);
  void send_join(Participant& p);
  void send_quality(Participant& p);
  void move(Participant& p, const std::string& room_name);
  void remove(Participant& p, wire::DisconnectReason reason, bool tell_client);
  asio::awaitable<void> speaker_loop();

  // In server_tracks.cpp: the published tracks and who receives them.
  static bool may_subscribe(const Participant& subscriber, const Participant& publisher,
                            const std::string& track_sid);
  void forward_existing_tracks(Participant& p);
  void add_track(Participant& p, const wire::AddTrackRequest& add);
  void unpublish_dropped(Participant& p, const wire::SessionDescription& offer);
  void remove_track(Participant& p, const std::string& track_sid, bool tell_owner = true);
  Participant* owner_of(const std::string& track_sid);
  void subscribe(Participant& subscriber, const std::string& track_sid, bool on);
  void set_permissions(Participant& p, const wire::SubscriptionPermission& perm);
  void update_metadata(Participant& p, const wire::UpdateParticipantMetadata& update);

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
  int held_resumes_ = 0;
  bool ignore_track_requests_ = false;
  int ignored_track_requests_ = 0;
  // (publisher, subscriber) identities whose every session is sent none of the publisher's packets.
  std::set<std::pair<std::string, std::string>> lasting_stalls_;
  std::map<std::string, std::unique_ptr<Participant>> participants_;
  std::map<std::string, RoomState> rooms_;
};

}  // namespace brelk::mediaserver
