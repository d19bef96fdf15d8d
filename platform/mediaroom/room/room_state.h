#pragma once

// The room object, shared by the files that implement it (room*.cpp in this folder) and nothing else.

#include <atomic>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "base/runtime/clock.h"
#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/room/event_queue.h"
#include "platform/mediaroom/room/start_bitrate.h"
#include "platform/mediaroom/room/tracks.h"
#include "platform/mediaroom/signal/signal_client.h"

namespace brelk::mediaroom {

inline constexpr std::string_view kLogTarget = "brelk_mediaroom::room";
namespace asio = boost::asio;

class Room final : public MediaRoom {
 public:
  Room(std::string url, std::string token, RoomOptions options)
      : url_(std::move(url)), token_(std::move(token)), options_(std::move(options)) {}

  ~Room() override { close(); }

  // In room.cpp: the room's lifetime, its events and the handles to the current session.
  Participant local_participant() const override;
  std::vector<Participant> remote_participants() const override;
  std::string room_name() const override;
  std::optional<RoomEvent> next_event(std::chrono::milliseconds timeout) override;
  void close() override;

  // In room_join.cpp: joining and setting up a session, and keeping it alive.
  Result<void> connect();

  // In room_publish.cpp: publishing our tracks and the publisher negotiation.
  Result<std::shared_ptr<LocalAudioTrack>> publish_audio(PublishAudioOptions options) override;
  Result<std::shared_ptr<LocalVideoTrack>> publish_video(PublishVideoOptions options) override;
  Result<std::shared_ptr<LocalAudioFeed>> audio_feed(const std::string& cid,
                                                     const PublishAudioOptions& options);
  static wire::AddTrackRequest audio_request(const PublishAudioOptions& options, bool muted);
  Result<std::shared_ptr<LocalVideoFeed>> video_feed(const std::string& cid,
                                                     const PublishVideoOptions& options);
  static wire::AddTrackRequest video_request(const PublishVideoOptions& options, const std::string& cid,
                                             const LocalVideoFeed& feed, bool muted);
  Result<wire::TrackInfo> request_track(const std::string& cid, wire::AddTrackRequest add);
  void track_published(const wire::TrackInfo& info, LocalTrackEntry entry);
  Result<void> unpublish(const std::string& track_sid) override;
  Result<void> set_muted(const std::string& track_sid, bool muted) override;

  // In room_subscriptions.cpp: what we ask of the others' tracks, and the streams they come on.
  Result<void> set_subscribed(const std::string& track_sid, bool subscribed) override;
  Result<void> set_subscription_permissions(bool all_participants,
                                            std::vector<TrackPermission> permissions) override;
  std::shared_ptr<RemoteAudioStream> remote_audio(const std::string& track_sid) override;
  std::shared_ptr<RemoteVideoStream> remote_video(const std::string& track_sid) override;
  Result<void> set_video_quality(const std::string& track_sid, VideoQuality quality) override;
  Result<void> set_track_enabled(const std::string& track_sid, bool enabled) override;

  // In room_data.cpp: data messages.
  Result<void> send_data(DataMessage message) override;

  // In room_stats.cpp: statistics.
  Result<std::vector<TrackStats>> stats() override;
  Result<std::vector<TransportReport>> transport_stats() override;

  // In room_reconnect.cpp.
  void rejoin() override;

 private:
  // Hands a received frame to its track's stream (on an engine thread).
  template <class Streams, class Frame>
  void deliver(Streams& streams, const std::string& mid, Frame frame) {
    typename Streams::mapped_type stream;
    {
      std::lock_guard lock(media_mutex_);
      auto it = streams.find(mid);
      if (it == streams.end())
        return;
      stream = it->second;
    }
    stream->push(std::move(frame));
  }

  // Under media_mutex_: the stream on `mid` ends, so its readers see the end, and is dropped.
  template <class Streams>
  static void end_stream(Streams& streams, const std::string& mid) {
    if (auto stream = streams.find(mid); stream != streams.end()) {
      stream->second->end();
      streams.erase(stream);
    }
  }

  // Under media_mutex_: the stream of a subscribed track.
  template <class Streams>
  typename Streams::mapped_type stream_of(const Streams& streams, const std::string& track_sid) const {
    for (const auto& [mid, sid] : mid_to_track_) {
      if (sid == track_sid) {
        auto it = streams.find(mid);
        if (it != streams.end())
          return it->second;
      }
    }
    return nullptr;
  }

  // Runs `task` on the signalling thread and waits for its end, up to the connect time-out. close()
  // ends the wait at once: it drops the promise, which only the signalling thread holds.
  template <class T>
  Result<T> run_on_io(asio::awaitable<T> task) {
    auto outcome = std::make_shared<std::promise<T>>();
    auto future = outcome->get_future();
    asio::post(io_, [this, task = std::move(task), outcome = std::move(outcome)]() mutable {
      if (closed_)
        return;
      const std::uint64_t id = ++in_flight_count_;
      std::weak_ptr<std::promise<T>> settle = outcome;
      in_flight_.emplace(id, std::move(outcome));
      asio::co_spawn(io_, std::move(task), [this, id, settle](std::exception_ptr failed, T value) {
        const auto promise = settle.lock();
        if (!promise)
          return;
        if (failed)
          promise->set_exception(failed);
        else
          promise->set_value(std::move(value));
        in_flight_.erase(id);
      });
    });
    if (future.wait_for(options_.connect_timeout) != std::future_status::ready) {
      return fail("mediaroom: timed out");
    }
    try {
      return future.get();
    } catch (const std::future_error&) {
      return fail("mediaroom: closed");
    }
  }

  // Runs `fn` on the signalling thread and waits for it. Never from that thread.
  template <class Fn>
  void on_io(Fn fn) {
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(io_, [&] {
      fn();
      done.set_value();
    });
    finished.wait();
  }

  // In room.cpp: the room's lifetime, its events and the handles to the current session.
  void emit(RoomEvent e);
  bool stale(unsigned gen) const;
  std::shared_ptr<PeerConnection> publisher() const;
  std::shared_ptr<PeerConnection> subscriber() const;
  std::shared_ptr<SignalClient> signal();
  void set_signal(std::shared_ptr<SignalClient> client);
  void send(const wire::SignalRequest& request);

  // In room_join.cpp: joining and setting up a session, and keeping it alive.
  Result<wire::JoinResponse> join_session(bool again);
  Result<void> wait_media_ready();
  SignalConnectOptions signal_options(std::optional<std::string> resume_sid);
  PeerSettings peer_settings(std::string name, std::vector<IceServer> ice) const;
  Result<void> open_peers(std::vector<IceServer> ice);
  void peer_state(PeerState s);
  void publisher_connected(unsigned gen);
  void trickle(wire::SignalTarget target, unsigned mline, std::string candidate);
  asio::awaitable<void> ping_loop();

  // In room_negotiation.cpp: the publisher negotiation.
  rt::Clock& clock() const;
  void publisher_negotiation_needed();
  asio::awaitable<void> debounce_negotiation(unsigned gen);
  void queue_negotiation();
  asio::awaitable<void> run_fast_negotiation(unsigned gen);
  asio::awaitable<bool> wait_for_answer();
  void notify_answer();
  void reset_negotiation();
  Result<void> send_offer();
  void publisher_answer(const wire::SessionDescription& answer);

  // In room_publish.cpp: publishing our tracks.
  void subscribed_qualities(const wire::SubscribedQualityUpdate& update);
  void local_track_removed(const std::string& track_sid);

  // In room_subscriptions.cpp: what we ask of the others' tracks, and the streams they come on.
  void subscriber_offer(const wire::SessionDescription& offer);
  void forget_unoffered_tracks(const wire::SessionDescription& offer);
  void track_subscribed(const std::string& mid, const std::string& stream_id);
  void remote_track_gone(const std::string& identity, const std::string& track_sid);
  // The layer last asked of a track (the top one when none was, or the track was switched off).
  wire::VideoQuality last_quality(const std::string& track_sid);
  void remember(const std::string& track_sid, std::string kind, const wire::SignalRequest& request);

  // In room_participants.cpp: the remote participants as the server reports them.
  void participant_update(const wire::ParticipantUpdate& update);
  template <class Infos>
  void apply_participants(const Infos& infos);
  void participant_left(std::map<std::string, Participant>::iterator it, DisconnectReason reason);
  void drop_absent(const std::set<std::string>& present);
  void room_moved(const wire::RoomMovedResponse& moved);
  std::string identity_of(const std::string& sid);

  // In room_signal.cpp: the signalling messages of a session.
  bool dispatch(const wire::SignalResponse& r);
  asio::awaitable<void> read_loop(std::shared_ptr<SignalClient> client);

  // In room_reconnect.cpp: resuming a lost session, or joining anew.
  void connection_lost();
  void reconnect();
  bool wait_before_retry();
  Result<void> resume_session();
  Result<void> restart_session();
  Result<void> republish(LocalTrackEntry entry);
  void restore_requests();
  void drop_remote_participants();
  void end_session();

  // In room_encryption.cpp: end-to-end encryption of the frames we send and receive.
  FrameTransform sender_encryption(std::string encoding = std::string(kOpusRtp.encoding_name));
  std::optional<std::vector<std::uint8_t>> decrypt_received(const std::string& mid,
                                                            const std::string& encoding,
                                                            std::span<const std::uint8_t> frame);
  void encryption_state(const std::string& identity, EncryptionState state);
  // Data packets' values sealed with our current frame key, and opened with the sender's.
  Result<wire::EncryptedPacket> seal_data(const wire::UserPacket& user);
  std::optional<wire::UserPacket> open_data(const std::string& sender_identity,
                                            const wire::EncryptedPacket& packet);

  // In room_data.cpp: data messages; `channel` is the label of the one a packet came on.
  void data_received(std::string_view channel, std::string bytes);

  // In room_stats.cpp: statistics.
  static void add_video_figures(TrackStats& s, const VideoFigures& v);
  static void add_audio_figures(TrackStats& s, const AudioFigures& a);
  std::string remote_mime_type(const std::string& track_sid) const;

  std::string url_;
  std::string token_;
  RoomOptions options_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::mutex signal_mutex_;
  std::shared_ptr<SignalClient> signal_;  // replaced when a session resumes
  // Replaced by a full reconnect; shared, so a call in progress keeps the one it started with.
  mutable std::mutex peers_mutex_;
  std::shared_ptr<PeerConnection> publisher_;
  std::shared_ptr<PeerConnection> subscriber_;
  BlockingQueue<RoomEvent> events_;
  std::atomic<bool> closed_{false};
  std::atomic<int> cid_counter_{0};

  // Set by the signalling thread or the reconnect: no more reconnecting.
  std::atomic<bool> closed_by_server_{false};
  std::atomic<bool> reconnecting_{false};
  std::atomic<bool> lost_again_{false};
  // The next reconnect joins anew instead of resuming.
  std::atomic<bool> full_reconnect_{false};
  // Counts sessions: a callback of an older session's peers is dropped.
  std::atomic<unsigned> generation_{0};
  std::thread reconnect_thread_;  // started and joined on the signalling thread, or joined by close()
  asio::cancellation_signal retry_cancel_;  // on the signalling thread
  // Held while tracks are published or changed and while a full reconnect swaps the session.
  std::mutex session_mutex_;
  std::vector<LocalTrackEntry> to_republish_;  // under session_mutex_

  // On the signalling thread only.
  static constexpr std::chrono::milliseconds kNegotiationDebounce{150};
  static constexpr std::chrono::seconds kAnswerWait{10};
  enum class NegotiationQueue { idle, running, retry_pending };
  bool fast_publish_ = false;  // from the join answer of the current session
  bool debouncing_ = false;
  std::chrono::steady_clock::time_point debounce_until_{};
  asio::cancellation_signal debounce_cancel_;
  NegotiationQueue negotiation_queue_ = NegotiationQueue::idle;
  bool awaiting_answer_ = false;
  bool answer_permit_ = false;  // an answer came while no pass waited for it
  asio::cancellation_signal answer_cancel_;
  bool publisher_offer_out_ = false;
  bool publisher_again_ = false;
  std::uint32_t offer_id_ = 0;
  std::vector<LocalTrackEntry> offered_;  // in the offer that is out
  std::map<std::string, std::shared_ptr<std::promise<wire::TrackInfo>>> pending_publish_;
  // The promises of run_on_io's tasks under way, by number: close() drops them.
  std::map<std::uint64_t, std::shared_ptr<void>> in_flight_;
  std::uint64_t in_flight_count_ = 0;
  std::chrono::seconds ping_interval_{5};
  std::chrono::seconds ping_timeout_{15};
  std::chrono::steady_clock::time_point last_pong_{};

  mutable std::mutex state_mutex_;
  std::condition_variable ready_cv_;
  bool subscriber_up_ = false;
  bool reliable_open_ = false;
  bool incoming_open_ = false;
  bool failed_ = false;
  std::string room_name_;
  Participant local_;
  std::map<std::string, Participant> remotes_;
  std::map<std::string, LocalTrackEntry> local_tracks_;
  // The publishing connection's start-bitrate rewrite, and when its session began to be made.
  StartBitrateState start_bitrate_;
  rt::Clock::TimePoint session_started_{};
  std::optional<unsigned> setup_measured_of_;  // the session whose set-up time is in `start_bitrate_`
  std::map<std::string, float> active_speakers_;
  // What we asked about remote tracks (by sid and kind of request) and who may have ours: sent again
  // after a full reconnect.
  std::map<std::pair<std::string, std::string>, wire::SignalRequest> track_requests_;
  std::optional<wire::SignalRequest> permission_request_;
  // Between a resume and the server's first participant update after it: who that update names.
  std::optional<std::set<std::string>> pending_reconcile_;

  std::mutex encryption_mutex_;
  std::map<std::string, EncryptionState> encryption_states_;

  std::mutex media_mutex_;  // what the engine's threads touch
  std::map<std::string, std::string> mid_to_track_;
  std::map<std::uint32_t, std::string> ssrc_to_mid_;
  std::map<std::string, std::shared_ptr<AudioStream>> streams_;
  std::map<std::string, std::shared_ptr<VideoStreams>> video_streams_;
};

}  // namespace brelk::mediaroom
