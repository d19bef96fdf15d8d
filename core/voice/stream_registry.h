#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "base/runtime/thread_name.h"
#include "core/voice/frame_rate_sample.h"
#include "core/voice/watch_announcements.h"
#include "platform/capture/frame.h"
#include "platform/capture/pacing.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

enum class WatchQuality : std::uint8_t { low, medium, high };

// "low" and "medium" by name; anything else is high.
WatchQuality watch_quality_from_text(std::string_view text);

struct WatchLimits {
  std::uint32_t max_width = 0;  // 0: no down-scaling
  std::uint32_t fps = 30;
  WatchQuality quality = WatchQuality::high;
  bool operator==(const WatchLimits&) const = default;
};

// The limits of a watch of the user's own track: never wider than 1280, 30 frames a second (5 at low
// quality), encoded at the medium JPEG quality.
WatchLimits own_watch_limits(WatchLimits asked);

// What one watch delivered.
struct WatchStats {
  std::chrono::steady_clock::time_point started{};
  std::uint64_t frames = 0;
  std::uint64_t encode_us = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t jpeg_quality = 0;
};

// Takes one JPEG picture with its size; owned by the watch and dropped when it ends.
using WatchSink = std::function<void(std::vector<std::uint8_t>, std::uint32_t, std::uint32_t)>;

// One remote video stream as the stream list shows it.
struct StreamItem {
  std::string id;
  std::string owner;
  std::string name;
  mediaroom::TrackSource source = mediaroom::TrackSource::unknown;
  std::size_t viewers = 0;
  std::uint64_t frames_seen = 0;
  std::uint32_t fps = 0;  // received, over the last window of about a second; 0 while nobody watches
  // Of the last picture received; the size the publication announces until one came.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The video streams of a call that the user can watch: the other members' subscribed video tracks, and
// the user's own through frame sources the caller hands in. Each stream's frames are read on a thread of
// its own ("brelk-watch") and handed, paced, scaled and as JPEG, to every watch of it. A remote stream
// nobody watches is paused at the media server; its watchers decide which layer it sends, and one that
// stays silent once resumed is paused and resumed again until it sends (each resume makes its publisher
// send a key frame). The user's watches of remote streams go into `watched` and are announced.
class StreamRegistry {
 public:
  // `keyframe_requests` takes the id of a watched stream still silent after the first resume.
  StreamRegistry(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                 std::optional<rt::UnboundedSender<std::string>> keyframe_requests, rt::Executor executor,
                 rt::Clock& clock);
  ~StreamRegistry();
  StreamRegistry(const StreamRegistry&) = delete;
  StreamRegistry& operator=(const StreamRegistry&) = delete;

  // From the call's event loop.
  void attach_remote_video(const mediaroom::TrackPublication& publication, const std::string& owner);
  void remove_stream(const std::string& sid);
  void remove_participant_streams(const std::string& owner);

  // A watch of a remote stream; `no_such_stream` when the call has none with that id (the id is used up
  // all the same).
  Result<std::uint64_t> watch_remote(const std::string& sid, WatchLimits limits, WatchSink sink);
  // A watch of one of the user's own tracks, reading `frames` until `ended` says the source is gone (its
  // sink closes then); `release` runs once the watch is removed.
  std::uint64_t watch_own(const std::string& sid, std::shared_ptr<mediaroom::RemoteVideoStream> frames,
                          WatchLimits limits, WatchSink sink, std::function<bool()> ended,
                          std::function<void()> release);
  // Unknown ids are ignored.
  void unwatch(std::uint64_t id);
  void set_watch_quality(std::uint64_t id, WatchLimits limits);

  std::vector<StreamItem> streams() const;
  // How many watch the stream now (own streams included).
  std::size_t viewers(const std::string& sid) const;
  // The watches of the stream now, own or remote.
  std::vector<WatchStats> watch_stats_of_stream(const std::string& sid) const;
  // Ends every watch and stream; their sinks close.
  void stop_all();

  struct Watcher;
  struct Entry;

 private:
  void apply_demand(const std::shared_ptr<Entry>& entry);
  std::shared_ptr<Entry> start_entry(std::string sid, std::string owner,
                                     mediaroom::TrackPublication publication,
                                     std::shared_ptr<mediaroom::RemoteVideoStream> frames, bool remote);

  std::shared_ptr<mediaroom::MediaRoom> room_;
  WatchedStreams watched_;
  std::optional<rt::UnboundedSender<std::string>> keyframe_requests_;
  rt::Executor executor_;
  rt::Clock& clock_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Entry>> remote_;
  // Own watches by watch id: each reads its own frame source.
  std::map<std::uint64_t, std::shared_ptr<Entry>> own_;
  std::uint64_t next_watch_id_ = 0;
  // The watchdogs, re-requests and announcements; they hold no reference to the registry.
  rt::TaskSet tasks_;
};

}  // namespace brelk::voice
