// A publisher whose offers name no track in their map of sections, as the libwebrtc-based SDK's do: the
// server still forwards each track's media under its own publication, whatever order the tracks were
// asked for in and their media came.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <condition_variable>
#include <mutex>

#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/signal/candidate.h"
#include "platform/mediaroom/signal/signal_client.h"
#include "platform/mediaroom/test_support/picture.h"
#include "testing/mediaserver/room_test_fixture.h"
#include "testing/mediaserver/sdp_lines.h"

namespace brelk::mediaserver {
namespace {

namespace asio = boost::asio;

// `offer` with each msid's track id made its stream id: the engine names its tracks itself, where the
// SDK's msids name the ids it asked to publish them under.
std::string msids_naming_streams(std::string_view offer) {
  std::string out;
  for (auto line : sdp_lines(offer)) {
    if (const auto at = line.find("msid:"); at != std::string_view::npos) {
      const auto stream = line.substr(at + 5, line.find(' ', at) - at - 5);
      out.append(line.substr(0, at + 5)).append(stream).append(" ").append(stream);
    } else {
      out.append(line);
    }
    out.append("\r\n");
  }
  return out;
}

// A publisher on bare signalling and a peer of its own: asks for tracks, offers them without naming
// them by section, and answers the server's candidates.
class BarePublisher {
 public:
  BarePublisher(const std::string& url, const std::string& token) {
    auto connected =
        asio::co_spawn(
            io_, SignalClient::connect(io_.get_executor(), {.server_url = url, .params = {.token = token}}),
            asio::use_future)
            .get();
    if (!connected)
      return;
    client_ = connected->client;
    PeerCallbacks callbacks;
    callbacks.on_ice_candidate = [client = client_](unsigned mline, std::string candidate) {
      wire::SignalRequest request;
      request.mutable_trickle()->set_target(wire::PUBLISHER);
      request.mutable_trickle()->set_candidateinit(
          candidate_to_json({.candidate = std::move(candidate), .sdp_mid = "", .sdp_mline_index = mline}));
      client->send(request);
    };
    auto peer = PeerConnection::create({.name = "bare", .loopback_only = true}, std::move(callbacks));
    if (peer)
      peer_ = std::move(*peer);
    reader_ = std::jthread([this] { read(); });
  }
  ~BarePublisher() {
    if (client_)
      client_->close();
    reader_ = {};
    if (peer_)
      peer_->close();
    work_.reset();
    io_.stop();
  }

  bool connected() const { return client_ && peer_; }
  PeerConnection& peer() { return *peer_; }

  // Asks to publish a track and waits for its sid (empty when none came).
  std::string add_track(wire::AddTrackRequest add) {
    const std::string cid = add.cid();
    wire::SignalRequest request;
    *request.mutable_add_track() = std::move(add);
    client_->send(request);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 20s, [&] { return published_.contains(cid); });
    return published_.contains(cid) ? published_[cid] : std::string();
  }

  // Offers what the peer has (with `rewrite` applied to the text the server sees) and waits for the
  // server's answer to be applied.
  bool negotiate(const std::function<std::string(std::string_view)>& rewrite) {
    auto offer = peer_->create_offer();
    if (!offer || !peer_->set_local_description(SdpType::offer, *offer))
      return false;
    wire::SignalRequest request;
    request.mutable_offer()->set_type("offer");
    request.mutable_offer()->set_sdp(rewrite(*offer));
    request.mutable_offer()->set_id(1);
    client_->send(request);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 20s, [&] { return answered_; });
    return answered_;
  }

 private:
  void read() {
    for (;;) {
      auto got = asio::co_spawn(io_, client_->receive(), asio::use_future).get();
      if (!got)
        return;
      if (got->has_trickle() && got->trickle().target() == wire::PUBLISHER) {
        if (auto candidate = candidate_from_json(got->trickle().candidateinit()))
          peer_->add_ice_candidate(candidate->sdp_mline_index, candidate->candidate);
      } else if (got->has_answer()) {
        const bool applied = peer_->set_remote_description(SdpType::answer, got->answer().sdp()).has_value();
        std::lock_guard lock(mutex_);
        answered_ = applied;
        changed_.notify_all();
      } else if (got->has_track_published()) {
        std::lock_guard lock(mutex_);
        published_[got->track_published().cid()] = got->track_published().track().sid();
        changed_.notify_all();
      }
    }
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::jthread runner_{[this] { io_.run(); }};
  std::shared_ptr<SignalClient> client_;
  std::unique_ptr<PeerConnection> peer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> published_;  // track sid by cid
  bool answered_ = false;
  std::jthread reader_;
};

TEST_F(RoomTest, TracksAnOfferDoesNotMapKeepTheirOwnPublications) {
  struct Case {
    const char* what;
    std::function<std::string(std::string_view)> rewrite;
  };
  const std::vector<Case> cases{
      {"named by their msids", msids_naming_streams},
      {"named nowhere", [](std::string_view offer) { return std::string(offer); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A room of its own for each case: the last one's publisher stays a while after its socket went.
    const std::string room = std::string("!") + c.what + ":x";
    auto ours = join("@ours:x", nullptr, true, room);
    ASSERT_TRUE(ours);
    const auto token =
        mint_access_token("brelk-dev", "e2e-secret", {.identity = "@bare:x", .name = "bare", .room = room},
                          std::chrono::system_clock::now(), std::chrono::seconds(600));
    BarePublisher bare(server_->url(), token);
    ASSERT_TRUE(bare.connected());

    // The camera is asked for first, the microphone second.
    wire::AddTrackRequest camera;
    camera.set_cid("camera-cid");
    camera.set_name("camera");
    camera.set_type(wire::VIDEO);
    camera.set_source(wire::CAMERA);
    camera.set_width(160);
    camera.set_height(120);
    const auto camera_sid = bare.add_track(camera);
    wire::AddTrackRequest microphone;
    microphone.set_cid("microphone-cid");
    microphone.set_name("microphone");
    microphone.set_type(wire::AUDIO);
    microphone.set_source(wire::MICROPHONE);
    const auto microphone_sid = bare.add_track(microphone);
    ASSERT_FALSE(camera_sid.empty() || microphone_sid.empty());
    auto camera_feed = bare.peer().add_video_track(
        {.stream_id = "camera-cid",
         .width = 160,
         .height = 120,
         .encodings = {{.rid = "", .width = 160, .height = 120, .max_bitrate = 300'000}}});
    auto microphone_feed = bare.peer().add_audio_track({.stream_id = "microphone-cid"});
    ASSERT_TRUE(camera_feed && microphone_feed);
    ASSERT_TRUE(bare.negotiate(c.rewrite));
    (*microphone_feed)->release();
    (*camera_feed)->release();

    // Only the microphone sends until ours has something: that is what arrives first.
    std::jthread speaking([feed = *microphone_feed](std::stop_token stop) {
      test_support::ToneSource tone(1000.0, 0.5);
      auto next = std::chrono::steady_clock::now();
      while (!stop.stop_requested()) {
        feed->push(tone.next());
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
    auto first = wait_for<event::TrackSubscribed>(*ours);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->publication.sid, microphone_sid) << "the microphone's media came under the camera";
    EXPECT_EQ(first->publication.kind, TrackKind::audio);
    auto heard = ours->remote_audio(microphone_sid);
    ASSERT_NE(heard, nullptr);
    const auto samples = listen(*heard, 100);
    ASSERT_GE(samples.size(), 100u * kSamplesPer10ms);
    EXPECT_GT(test_support::rms(std::span(samples).last(50 * kSamplesPer10ms)), 0.2);

    std::jthread filming([feed = *camera_feed](std::stop_token stop) {
      const auto picture = test_support::solid_picture(160, 120, 150, 90, 200);
      while (!stop.stop_requested()) {
        feed->push(picture);
        std::this_thread::sleep_for(66ms);
      }
    });
    auto second = wait_for<event::TrackSubscribed>(*ours);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->publication.sid, camera_sid);
    auto watched = ours->remote_video(camera_sid);
    ASSERT_NE(watched, nullptr);
    EXPECT_TRUE(watched->next(15s).has_value()) << "no picture of the camera";
    seen_.clear();
  }
}

}  // namespace
}  // namespace brelk::mediaserver
