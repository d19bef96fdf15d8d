#pragma once

// Test support: a media room that sends nothing anywhere and writes down what the call asked of the
// server (track switches, layers, data messages, audio publications), in order.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mediaroom/media_room.h"

namespace brelk::voice::testing {

// A published audio track that keeps the frames pushed into it.
class RecordingAudioTrack final : public mediaroom::LocalAudioTrack {
 public:
  explicit RecordingAudioTrack(std::string sid) : sid_(std::move(sid)) {}
  std::string sid() const override { return sid_; }
  // While held, a push waits, as into a track whose sender does not keep up.
  Result<void> push(const mediaroom::AudioFrame& frame) override {
    std::unique_lock lock(mutex_);
    ++pushes_begun_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    frames_.push_back(frame);
    changed_.notify_all();
    return {};
  }
  void hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  // Waits until `count` pushes have begun; false when they did not within `limit`.
  bool wait_for_pushes(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return pushes_begun_ >= count; });
  }
  // Waits until `count` frames were taken; false when they were not within `limit`.
  bool wait_for_frames(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
  }
  std::vector<mediaroom::AudioFrame> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  std::string sid_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::size_t pushes_begun_ = 0;
  std::vector<mediaroom::AudioFrame> frames_;
};

class RecordingMediaRoom final : public mediaroom::MediaRoom {
 public:
  // "enable <sid>", "disable <sid>", "quality <sid> low|medium|high|off", "data <topic> <payload>",
  // "rejoin".
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> take_requests() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }

  mediaroom::Participant local_participant() const override { return {.identity = "me"}; }
  std::vector<mediaroom::Participant> remote_participants() const override { return {}; }
  std::string room_name() const override { return "room"; }
  // "publish <name>" (the track's sid: "TR_A" and a count from 1); fails while `refuse_publish` is set.
  Result<std::shared_ptr<mediaroom::LocalAudioTrack>> publish_audio(
      mediaroom::PublishAudioOptions options) override {
    std::lock_guard lock(mutex_);
    if (refuse_publish) {
      return fail("not here");
    }
    requests_.push_back("publish " + options.name);
    auto track = std::make_shared<RecordingAudioTrack>("TR_A" + std::to_string(++published_));
    audio_tracks_.push_back(track);
    return std::shared_ptr<mediaroom::LocalAudioTrack>(track);
  }
  std::vector<std::shared_ptr<RecordingAudioTrack>> audio_tracks() const {
    std::lock_guard lock(mutex_);
    return audio_tracks_;
  }
  bool refuse_publish = false;
  Result<std::shared_ptr<mediaroom::LocalVideoTrack>> publish_video(mediaroom::PublishVideoOptions) override {
    return fail("not here");
  }
  Result<void> unpublish(const std::string& sid) override {
    record("unpublish " + sid);
    return {};
  }
  Result<void> set_muted(const std::string&, bool) override { return {}; }
  Result<void> set_subscribed(const std::string&, bool) override { return {}; }
  Result<void> set_subscription_permissions(bool, std::vector<mediaroom::TrackPermission>) override {
    return {};
  }
  std::shared_ptr<mediaroom::RemoteAudioStream> remote_audio(const std::string&) override { return nullptr; }
  // The pictures of every remote video track; none unless a test sets them.
  std::shared_ptr<mediaroom::RemoteVideoStream> video;
  std::shared_ptr<mediaroom::RemoteVideoStream> remote_video(const std::string&) override { return video; }
  Result<void> set_video_quality(const std::string& sid, mediaroom::VideoQuality quality) override {
    static constexpr const char* kNames[] = {"low", "medium", "high", "off"};
    record("quality " + sid + " " + kNames[static_cast<int>(quality)]);
    return {};
  }
  Result<void> set_track_enabled(const std::string& sid, bool enabled) override {
    record((enabled ? "enable " : "disable ") + sid);
    return {};
  }
  Result<void> send_data(mediaroom::DataMessage message) override {
    record("data " + message.topic.value_or("") + " " + message.payload);
    return {};
  }
  std::optional<mediaroom::RoomEvent> next_event(std::chrono::milliseconds) override { return std::nullopt; }
  // What `stats` answers: an empty report unless a test sets another.
  void set_stats(Result<std::vector<mediaroom::TrackStats>> stats) {
    std::lock_guard lock(mutex_);
    stats_ = std::move(stats);
  }
  Result<std::vector<mediaroom::TrackStats>> stats() override {
    std::lock_guard lock(mutex_);
    return stats_;
  }
  // What `transport_stats` answers: no report unless a test sets some.
  void set_transport_stats(Result<std::vector<mediaroom::TransportReport>> reports) {
    std::lock_guard lock(mutex_);
    transport_stats_ = std::move(reports);
  }
  Result<std::vector<mediaroom::TransportReport>> transport_stats() override {
    std::lock_guard lock(mutex_);
    return transport_stats_;
  }
  void rejoin() override { record("rejoin"); }
  void close() override {}

 private:
  void record(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  int published_ = 0;
  std::vector<std::shared_ptr<RecordingAudioTrack>> audio_tracks_;
  Result<std::vector<mediaroom::TrackStats>> stats_ = std::vector<mediaroom::TrackStats>{};
  Result<std::vector<mediaroom::TransportReport>> transport_stats_ =
      std::vector<mediaroom::TransportReport>{};
};

}  // namespace brelk::voice::testing
