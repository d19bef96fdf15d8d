#pragma once

// Test support: a media room that sends nothing anywhere and writes down what the call asked of the
// server (track switches, layers, data messages), in order.

#include <mutex>
#include <string>
#include <vector>

#include "platform/mediaroom/media_room.h"

namespace brelk::voice::testing {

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
  Result<std::shared_ptr<mediaroom::LocalAudioTrack>> publish_audio(mediaroom::PublishAudioOptions) override {
    return fail("not here");
  }
  Result<std::shared_ptr<mediaroom::LocalVideoTrack>> publish_video(mediaroom::PublishVideoOptions) override {
    return fail("not here");
  }
  Result<void> unpublish(const std::string&) override { return {}; }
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
  void rejoin() override { record("rejoin"); }
  void close() override {}

 private:
  void record(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  Result<std::vector<mediaroom::TrackStats>> stats_ = std::vector<mediaroom::TrackStats>{};
};

}  // namespace brelk::voice::testing
