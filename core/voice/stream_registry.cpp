#include "core/voice/stream_registry.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "base/error/codes.h"
#include "base/log/log.h"
#include "platform/capture/jpeg.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
constexpr auto kFrameWait = std::chrono::milliseconds(50);
constexpr std::uint32_t kOwnWidthLimit = 1280;

std::uint8_t jpeg_quality(WatchQuality quality) {
  return quality == WatchQuality::high ? 94 : 72;
}

mediaroom::VideoQuality layer_of(WatchQuality quality) {
  switch (quality) {
    case WatchQuality::low:
      return mediaroom::VideoQuality::low;
    case WatchQuality::medium:
      return mediaroom::VideoQuality::medium;
    case WatchQuality::high:
      break;
  }
  return mediaroom::VideoQuality::high;
}

// The planes of a picture of the media engine, borrowed.
capture::I420View planes_of(const mediaroom::VideoFrame& frame) {
  const auto width = static_cast<std::uint32_t>(frame.width);
  const auto height = static_cast<std::uint32_t>(frame.height);
  const std::size_t luma = std::size_t{width} * height;
  const std::size_t chroma = std::size_t{width / 2} * (height / 2);
  if (frame.i420.size() < luma + 2 * chroma) {
    return {};
  }
  std::span<const std::uint8_t> all(frame.i420);
  return {.y = all.subspan(0, luma),
          .u = all.subspan(luma, chroma),
          .v = all.subspan(luma + chroma, chroma),
          .stride_y = width,
          .stride_u = width / 2,
          .stride_v = width / 2,
          .width = width,
          .height = height};
}

std::uint32_t received_or_announced(std::uint32_t received, int announced) {
  return received != 0 ? received : static_cast<std::uint32_t>(std::max(announced, 0));
}

}  // namespace

WatchQuality watch_quality_from_text(std::string_view text) {
  if (text == "low") {
    return WatchQuality::low;
  }
  if (text == "medium") {
    return WatchQuality::medium;
  }
  return WatchQuality::high;
}

WatchLimits own_watch_limits(WatchLimits asked) {
  WatchLimits out;
  out.max_width = asked.max_width >= 1 && asked.max_width < kOwnWidthLimit ? asked.max_width : kOwnWidthLimit;
  if (asked.fps == 0) {
    out.fps = 1;
  } else {
    out.fps = std::min<std::uint32_t>(asked.fps, asked.quality == WatchQuality::low ? 5 : 30);
  }
  out.quality = WatchQuality::medium;
  return out;
}

struct StreamRegistry::Watcher {
  WatchLimits limits;
  capture::FramePacer pacer;
  WatchStats stats;
  WatchSink sink;
};

struct StreamRegistry::Entry {
  std::string sid;
  std::string owner;
  mediaroom::TrackPublication publication;
  bool remote = true;
  std::shared_ptr<mediaroom::RemoteVideoStream> frames;
  std::function<bool()> ended;  // own streams: the source is gone
  std::function<void()> release;

  ~Entry() {
    reader = {};
    if (release) {
      release();
    }
  }

  std::mutex mutex;  // the watchers; taken inside the registry's lock, never the other way round
  std::map<std::uint64_t, Watcher> watchers;
  std::atomic<std::uint64_t> frames_seen{0};
  std::atomic<std::uint32_t> frame_width{0};
  std::atomic<std::uint32_t> frame_height{0};
  // Last: stopped and joined first when the entry goes.
  rt::NamedThread reader;
};

std::shared_ptr<StreamRegistry::Entry> StreamRegistry::start_entry(
    std::string sid, std::string owner, mediaroom::TrackPublication publication,
    std::shared_ptr<mediaroom::RemoteVideoStream> frames, bool remote) {
  auto entry = std::make_shared<Entry>();
  entry->sid = std::move(sid);
  entry->owner = std::move(owner);
  entry->publication = std::move(publication);
  entry->remote = remote;
  entry->frames = std::move(frames);
  return entry;
}

namespace {

void deliver(std::map<std::uint64_t, StreamRegistry::Watcher>& watchers, const mediaroom::VideoFrame& frame,
             rt::Clock& clock) {
  const auto planes = planes_of(frame);
  if (planes.width == 0) {
    return;
  }
  for (auto& [id, watcher] : watchers) {
    if (!watcher.sink || !capture::pace_frame(watcher.pacer, clock.now(), watcher.limits.fps)) {
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    auto picture =
        capture::frame_to_jpeg(planes, watcher.limits.max_width, jpeg_quality(watcher.limits.quality));
    if (!picture) {
      continue;
    }
    ++watcher.stats.frames;
    watcher.stats.width = picture->width;
    watcher.stats.height = picture->height;
    watcher.stats.encode_us += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count());
    watcher.sink(std::move(picture->jpeg), picture->width, picture->height);
  }
}

}  // namespace

namespace {

// The reader of one stream: the newest ready picture goes to every watcher whose pace allows it.
void read_frames(std::stop_token stop, StreamRegistry::Entry* entry, rt::Clock* clock) {
  while (!stop.stop_requested()) {
    if (entry->ended && entry->ended()) {
      std::lock_guard lock(entry->mutex);
      for (auto& [id, watcher] : entry->watchers) {
        watcher.sink = nullptr;
      }
      return;
    }
    bool watched = false;
    {
      std::lock_guard lock(entry->mutex);
      watched = !entry->watchers.empty();
    }
    // Nobody watches: the stream is paused at the server and its frames are left alone.
    if (!entry->frames || !watched) {
      std::this_thread::sleep_for(kFrameWait);
      continue;
    }
    auto frame = entry->frames->next(kFrameWait);
    if (!frame) {
      continue;
    }
    while (auto newer = entry->frames->try_next()) {
      frame = std::move(newer);
    }
    entry->frames_seen.fetch_add(1);
    entry->frame_width.store(static_cast<std::uint32_t>(frame->width));
    entry->frame_height.store(static_cast<std::uint32_t>(frame->height));
    std::lock_guard lock(entry->mutex);
    deliver(entry->watchers, *frame, *clock);
  }
}

}  // namespace

StreamRegistry::StreamRegistry(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                               rt::Clock& clock)
    : room_(std::move(room)), watched_(std::move(watched)), clock_(clock) {}

StreamRegistry::~StreamRegistry() {
  stop_all();
}

void StreamRegistry::stop_all() {
  std::map<std::string, std::shared_ptr<Entry>> remote;
  std::map<std::uint64_t, std::shared_ptr<Entry>> own;
  {
    std::lock_guard lock(mutex_);
    remote = std::exchange(remote_, {});
    own = std::exchange(own_, {});
  }
  // The readers are joined here, outside the lock.
}

void StreamRegistry::attach_remote_video(const mediaroom::TrackPublication& publication,
                                         const std::string& owner) {
  (void)room_->set_track_enabled(publication.sid, false);
  auto entry = start_entry(publication.sid, owner, publication, room_->remote_video(publication.sid), true);
  entry->reader = rt::NamedThread("brelk-watch", read_frames, entry.get(), &clock_);
  std::shared_ptr<Entry> replaced;
  std::lock_guard lock(mutex_);
  auto& slot = remote_[publication.sid];
  replaced = std::exchange(slot, std::move(entry));
}

void StreamRegistry::remove_stream(const std::string& sid) {
  std::shared_ptr<Entry> gone;
  {
    std::lock_guard lock(mutex_);
    auto found = remote_.find(sid);
    if (found == remote_.end()) {
      return;
    }
    gone = std::move(found->second);
    remote_.erase(found);
  }
  gone.reset();
  announce();
}

void StreamRegistry::remove_participant_streams(const std::string& owner) {
  std::vector<std::string> sids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [sid, entry] : remote_) {
      if (entry->owner == owner) {
        sids.push_back(sid);
      }
    }
  }
  for (const auto& sid : sids) {
    remove_stream(sid);
  }
}

void StreamRegistry::apply_demand(Entry& entry) {
  std::optional<WatchQuality> wanted;
  {
    std::lock_guard lock(entry.mutex);
    for (const auto& [id, watcher] : entry.watchers) {
      wanted = std::max(wanted.value_or(WatchQuality::low), watcher.limits.quality);
    }
  }
  if (!wanted) {
    (void)room_->set_track_enabled(entry.sid, false);
    return;
  }
  (void)room_->set_track_enabled(entry.sid, true);
  (void)room_->set_video_quality(entry.sid, layer_of(*wanted));
}

void StreamRegistry::announce() {
  std::set<std::string> sids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [sid, entry] : remote_) {
      std::lock_guard watchers(entry->mutex);
      if (!entry->watchers.empty()) {
        sids.insert(sid);
      }
    }
  }
  watched_->set(sids);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& sid : sids) {
    list.push_back(sid);
  }
  (void)room_->send_data(mediaroom::DataMessage{
      .payload = nlohmann::json{{"sids", std::move(list)}}.dump(), .topic = "zorv.watch", .reliable = true});
}

Result<std::uint64_t> StreamRegistry::watch_remote(const std::string& sid, WatchLimits limits,
                                                   WatchSink sink) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = ++next_watch_id_;
    auto found = remote_.find(sid);
    if (found == remote_.end()) {
      return fail(codes::no_such_stream.make());
    }
    auto& entry = *found->second;
    {
      std::lock_guard watchers(entry.mutex);
      entry.watchers.emplace(id, Watcher{.limits = limits,
                                         .pacer = {},
                                         .stats = {.started = std::chrono::steady_clock::now()},
                                         .sink = std::move(sink)});
    }
    apply_demand(entry);
  }
  LOG_INFO("voice: watching {} ({})", sid, id);
  announce();
  return id;
}

std::uint64_t StreamRegistry::watch_own(const std::string& sid,
                                        std::shared_ptr<mediaroom::RemoteVideoStream> frames,
                                        WatchLimits limits, WatchSink sink, std::function<bool()> ended,
                                        std::function<void()> release) {
  auto entry = start_entry(sid, {}, {}, std::move(frames), false);
  entry->ended = std::move(ended);
  entry->release = std::move(release);
  std::lock_guard lock(mutex_);
  const std::uint64_t id = ++next_watch_id_;
  entry->watchers.emplace(id, Watcher{.limits = own_watch_limits(limits),
                                      .pacer = {},
                                      .stats = {.started = std::chrono::steady_clock::now()},
                                      .sink = std::move(sink)});
  entry->reader = rt::NamedThread("brelk-watch", read_frames, entry.get(), &clock_);
  own_.emplace(id, std::move(entry));
  return id;
}

void StreamRegistry::unwatch(std::uint64_t id) {
  std::shared_ptr<Entry> gone;
  bool remote = false;
  {
    std::lock_guard lock(mutex_);
    if (auto own = own_.find(id); own != own_.end()) {
      gone = std::move(own->second);
      own_.erase(own);
    } else {
      for (auto& [sid, entry] : remote_) {
        std::unique_lock watchers(entry->mutex);
        if (entry->watchers.erase(id) != 0) {
          watchers.unlock();
          apply_demand(*entry);
          remote = true;
        }
      }
    }
  }
  gone.reset();
  if (remote) {
    announce();
  }
}

void StreamRegistry::set_watch_quality(std::uint64_t id, WatchLimits limits) {
  std::lock_guard lock(mutex_);
  if (auto own = own_.find(id); own != own_.end()) {
    std::lock_guard watchers(own->second->mutex);
    if (auto found = own->second->watchers.find(id); found != own->second->watchers.end()) {
      found->second.limits = own_watch_limits(limits);
    }
    return;
  }
  for (auto& [sid, entry] : remote_) {
    std::unique_lock watchers(entry->mutex);
    if (auto found = entry->watchers.find(id); found != entry->watchers.end()) {
      found->second.limits = limits;
      watchers.unlock();
      apply_demand(*entry);
    }
  }
}

std::vector<StreamItem> StreamRegistry::streams() const {
  std::vector<StreamItem> out;
  std::lock_guard lock(mutex_);
  for (const auto& [sid, entry] : remote_) {
    std::lock_guard watchers(entry->mutex);
    out.push_back({.id = sid,
                   .owner = entry->owner,
                   .name = entry->publication.name,
                   .source = entry->publication.source,
                   .viewers = entry->watchers.size(),
                   .frames_seen = entry->frames_seen.load(),
                   .width = received_or_announced(entry->frame_width.load(), entry->publication.width),
                   .height = received_or_announced(entry->frame_height.load(), entry->publication.height)});
  }
  return out;
}

std::size_t StreamRegistry::viewers(const std::string& sid) const {
  std::size_t count = 0;
  std::lock_guard lock(mutex_);
  if (auto found = remote_.find(sid); found != remote_.end()) {
    std::lock_guard watchers(found->second->mutex);
    count += found->second->watchers.size();
  }
  for (const auto& [id, entry] : own_) {
    count += entry->sid == sid ? 1 : 0;
  }
  return count;
}

std::vector<WatchStats> StreamRegistry::watch_stats_of_stream(const std::string& sid) const {
  std::vector<WatchStats> out;
  auto add = [&out](Entry& entry) {
    std::lock_guard watchers(entry.mutex);
    for (const auto& [id, watcher] : entry.watchers) {
      out.push_back(watcher.stats);
      out.back().jpeg_quality = jpeg_quality(watcher.limits.quality);
    }
  };
  std::lock_guard lock(mutex_);
  if (auto found = remote_.find(sid); found != remote_.end()) {
    add(*found->second);
  }
  for (const auto& [id, entry] : own_) {
    if (entry->sid == sid) {
      add(*entry);
    }
  }
  return out;
}

}  // namespace brelk::voice
