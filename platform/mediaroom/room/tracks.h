#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/room/direct_capture.h"
#include "platform/mediaroom/room/event_queue.h"

// The room's local and remote track objects over the peer connection's feeds and callbacks.
namespace brelk::mediaroom {

// Simulcast layers are named by their quality: "q" low, "h" medium, "f" high. One encoding is "f";
// two are "q" and "h".
inline constexpr std::array<std::string_view, 3> kLayerRids{"q", "h", "f"};

inline std::string rid_of_layer(std::size_t index, std::size_t count) {
  return std::string(kLayerRids[count == 1 ? 2 : index]);
}
// The protocol's quality of a layer (0 low, 1 medium, 2 high).
inline int quality_of_rid(std::string_view rid) {
  const auto it = std::find(kLayerRids.begin(), kLayerRids.end(), rid);
  return it == kLayerRids.end() ? 2 : static_cast<int>(it - kLayerRids.begin());
}
inline std::string rid_of_quality(int quality) {
  return quality >= 0 && quality < 3 ? std::string(kLayerRids[static_cast<std::size_t>(quality)])
                                     : std::string();
}

// Logs a stream's losses to a full queue at the first and every hundredth.
void note_stream_overflow(bool audio, std::uint64_t dropped);

template <class Frame, class Interface>
class RemoteStream final : public Interface {
 public:
  explicit RemoteStream(std::size_t capacity) : frames_(capacity) {}
  std::optional<Frame> next(std::chrono::milliseconds timeout) override { return frames_.pop(timeout); }
  std::optional<Frame> try_next() override { return frames_.try_pop(); }
  bool ended() const override { return frames_.finished(); }
  void push(Frame frame) {
    std::uint64_t samples = 0;
    if constexpr (std::is_same_v<Frame, AudioFrame>) {
      samples = frame.samples.size() / static_cast<std::size_t>(std::max(1, frame.channels));
    }
    if (auto dropped = frames_.push(std::move(frame))) {
      note_stream_overflow(std::is_same_v<Frame, AudioFrame>, *dropped);
      // The frames of a stream are all as long: what went is as long as what came.
      dropped_samples_.fetch_add(samples);
    }
  }
  // Of audio: the samples let go because the reader fell behind, to keep the delay down.
  std::uint64_t dropped_samples() const { return dropped_samples_.load(); }
  void end() { frames_.close(); }

 private:
  BlockingQueue<Frame> frames_;
  std::atomic<std::uint64_t> dropped_samples_{0};
};

using AudioStream = RemoteStream<AudioFrame, RemoteAudioStream>;
using VideoStream = RemoteStream<VideoFrame, RemoteVideoStream>;

// The pictures of one received video track, handed to every reader's own stream (the watch and the
// diagnostics probe read at their own pace). A reader that dropped its stream is forgotten.
class VideoStreams {
 public:
  std::shared_ptr<VideoStream> add_reader() {
    std::lock_guard lock(mutex_);
    auto stream = std::make_shared<VideoStream>(1);
    if (ended_) {
      stream->end();
    }
    readers_.push_back(stream);
    return stream;
  }
  void push(const VideoFrame& frame) {
    std::vector<std::shared_ptr<VideoStream>> readers;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(readers_, [](const auto& reader) { return reader.expired(); });
      for (const auto& reader : readers_) {
        if (auto live = reader.lock()) {
          readers.push_back(std::move(live));
        }
      }
    }
    for (const auto& reader : readers) {
      reader->push(frame);
    }
  }
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (const auto& reader : readers_) {
      if (auto live = reader.lock()) {
        live->end();
      }
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<VideoStream>> readers_;
  bool ended_ = false;
};

// A local track keeps its object across a full reconnect: the sid and the feed underneath change.
template <class Feed>
class Rebindable {
 public:
  Rebindable(std::string sid, std::shared_ptr<Feed> feed) : sid_(std::move(sid)), feed_(std::move(feed)) {}
  std::string current_sid() const {
    std::lock_guard lock(mutex_);
    return sid_;
  }
  std::shared_ptr<Feed> feed() const {
    std::lock_guard lock(mutex_);
    return feed_;
  }
  void rebind(std::string sid, std::shared_ptr<Feed> feed) {
    std::lock_guard lock(mutex_);
    sid_ = std::move(sid);
    feed_ = std::move(feed);
  }

 private:
  mutable std::mutex mutex_;
  std::string sid_;
  std::shared_ptr<Feed> feed_;
};

class AudioTrack final : public LocalAudioTrack, public Rebindable<LocalAudioFeed> {
 public:
  AudioTrack(std::string sid, std::shared_ptr<LocalAudioFeed> feed, PublishAudioOptions options)
      : Rebindable(std::move(sid), std::move(feed)), options_(std::move(options)) {}
  std::string sid() const override { return current_sid(); }
  Result<void> push(const AudioFrame& frame) override {
    if (auto checked = check_direct_capture_frame(frame, kSampleRate, 1); !checked) {
      return checked;
    }
    if (!feed()->push(frame)) {
      return fail("failed to capture frame without buffering");
    }
    return {};
  }
  const PublishAudioOptions& options() const { return options_; }

 private:
  const PublishAudioOptions options_;
};

class VideoTrack final : public LocalVideoTrack, public Rebindable<LocalVideoFeed> {
 public:
  VideoTrack(std::string sid, std::shared_ptr<LocalVideoFeed> feed, PublishVideoOptions options)
      : Rebindable(std::move(sid), std::move(feed)), options_(std::move(options)) {}
  std::string sid() const override { return current_sid(); }
  void push(const VideoFrame& frame) override { feed()->push(frame); }
  const PublishVideoOptions& options() const { return options_; }

  std::vector<VideoEncodingParameters> encodings() const override {
    std::vector<VideoEncodingParameters> out;
    for (const auto& e : feed()->encodings()) {
      out.push_back(
          {.rid = e.rid,
           .active = e.active,
           .max_bitrate = e.max_bitrate,
           .max_framerate = e.max_framerate,
           .scale_resolution_down_by = e.width > 0 ? std::max(1.0, double(options_.width) / e.width) : 1.0});
    }
    return out;
  }

  Result<void> set_encodings(const std::vector<VideoEncodingParameters>& wanted) override {
    const auto target = feed();
    const auto current = target->encodings();
    std::vector<VideoEncoding> changed;
    for (const auto& w : wanted) {
      auto it = std::find_if(current.begin(), current.end(), [&](const auto& e) { return e.rid == w.rid; });
      if (it == current.end())
        return fail("mediaroom: the track has no encoding \"" + w.rid + "\"");
      if (w.max_bitrate <= 0 || !(w.max_framerate > 0))
        return fail("mediaroom: an encoding needs a bitrate and a frame rate above 0");
      VideoEncoding e = *it;
      e.active = w.active;
      e.max_bitrate = w.max_bitrate;
      e.max_framerate = w.max_framerate;
      const double scale = std::max(1.0, w.scale_resolution_down_by);
      e.width = std::max(2, static_cast<int>(options_.width / scale) & ~1);
      e.height = std::max(2, static_cast<int>(options_.height / scale) & ~1);
      changed.push_back(e);
    }
    for (const auto& e : changed) {
      if (auto ok = target->set_encoding(e); !ok)
        return ok;
    }
    return {};
  }

  ContentHint content_hint() const override { return options_.content_hint; }
  DegradationPreference degradation() const override { return options_.degradation; }

 private:
  const PublishVideoOptions options_;
};

// A published local track of either kind, as the room keeps it.
struct LocalTrackEntry {
  std::string cid;
  std::shared_ptr<AudioTrack> audio;
  std::shared_ptr<VideoTrack> video;
  bool muted = false;

  void release() const {
    if (audio)
      audio->feed()->release();
    if (video)
      video->feed()->release();
  }
  void set_muted(bool muted) const {
    if (audio)
      audio->feed()->set_muted(muted);
    if (video)
      video->feed()->set_muted(muted);
  }
  std::vector<std::string> mids() const {
    if (audio)
      return {audio->feed()->mid()};
    return video ? video->feed()->mids() : std::vector<std::string>{};
  }
  // SSRC -> the encoding's rid (empty for audio).
  std::vector<std::pair<std::uint32_t, std::string>> ssrcs() const {
    if (audio)
      return {{audio->feed()->ssrc(), ""}};
    std::vector<std::pair<std::uint32_t, std::string>> out;
    if (video) {
      for (const auto& e : video->feed()->encodings())
        out.emplace_back(e.ssrc, e.rid);
    }
    return out;
  }
};

}  // namespace brelk::mediaroom
