/*
 * Keeps one entry per remote stream and one per watch of an own track, each with a reader thread
 * that takes pictures, encodes them and calls the sinks of its watchers. A change of watchers to a
 * remote stream goes through apply_demand, which turns the watchers left into pause, resume and
 * layer requests to the media room. Delayed work runs as tasks that hold entries weakly and look
 * at them again after each wait. The registry's mutex guards the maps and is taken before an
 * entry's mutex; entries are let go outside it, because that joins their reader.
 */
#include "core/voice/stream_registry.h"

#include <algorithm>
#include <array>
#include <limits>
#include <thread>

#include "base/env/env.h"
#include "base/error/codes.h"
#include "base/log/log.h"
#include "platform/capture/jpeg.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
constexpr auto kFrameWait = std::chrono::milliseconds(50);
constexpr std::uint32_t kOwnWidthLimit = 1280;
// The silent-stream watchdog's waits before each check; the last repeats for ever.
constexpr std::array<std::chrono::milliseconds, 4> kKickWaits{
    std::chrono::milliseconds(1500), std::chrono::milliseconds(2500), std::chrono::milliseconds(4000),
    std::chrono::milliseconds(6000)};
constexpr auto kKickPause = std::chrono::milliseconds(200);
// A layer asked for while the server resumes a track can be lost; it is asked for once more.
constexpr auto kQualityReapply = std::chrono::milliseconds(400);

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
  // A buffer too short for its stated size gives an empty view, whose zero width makes deliver
  // drop the picture, so the spans below stay inside the data. A 16 by 16 picture needs 256 + 2 *
  // 64 = 384 bytes.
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

// The announced size is signed; a negative one counts as 0.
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
  // A width of 0 asks for no down-scaling, so it becomes the limit here too: 0 and 1920 both give
  // 1280, while 640 stays.
  out.max_width = asked.max_width >= 1 && asked.max_width < kOwnWidthLimit ? asked.max_width : kOwnWidthLimit;
  if (asked.fps == 0) {
    out.fps = 1;
  } else {
    // The cap follows the asked quality, since the result carries medium in every case: 60 frames
    // become 5 at low and 30 otherwise.
    out.fps = std::min<std::uint32_t>(asked.fps, asked.quality == WatchQuality::low ? 5 : 30);
  }
  out.quality = WatchQuality::medium;
  return out;
}

// One watch with its pacing state and counters. Once the entry's reader runs, it is touched only
// under the entry's mutex.
struct StreamRegistry::Watcher {
  WatchLimits limits;
  capture::FramePacer pacer;
  WatchStats stats;
  WatchSink sink;
};

// A stream, its watchers and its reader. The maps own it, and tasks hold it for moments between
// waits. The reader has a plain pointer to it, which stays valid because the destructor ends the
// reader before any field goes.
struct StreamRegistry::Entry {
  std::string sid;
  std::string owner;
  mediaroom::TrackPublication publication;
  bool remote = true;
  std::shared_ptr<mediaroom::RemoteVideoStream> frames;
  std::function<bool()> ended;  // own streams: the source is gone
  std::function<void()> release;

  ~Entry() {
    // The reader must be gone before `release` runs, as it may still be reading `frames` or
    // calling `ended` or a sink.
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
  // Remote streams: the received frame rate the stream list shows, under `mutex`.
  FrameRateSample fps_sample{std::chrono::steady_clock::time_point{}};
  // Remote streams: what the server was last told.
  std::atomic<bool> enabled{false};
  std::atomic<WatchQuality> applied_quality{WatchQuality::low};
  std::atomic<std::size_t> viewer_count{0};
  std::atomic<bool> kick_running{false};
  // Last: stopped and joined first when the entry goes.
  rt::NamedThread reader;
};

// Builds the entry without its reader. The caller starts that once everything the reader looks at
// without a lock, such as `ended`, is set.
std::shared_ptr<StreamRegistry::Entry> StreamRegistry::start_entry(
    std::string sid, std::string owner, mediaroom::TrackPublication publication,
    std::shared_ptr<mediaroom::RemoteVideoStream> frames, bool remote) {
  auto entry = std::make_shared<Entry>();
  entry->sid = std::move(sid);
  entry->owner = std::move(owner);
  entry->publication = std::move(publication);
  entry->remote = remote;
  entry->frames = std::move(frames);
  entry->fps_sample = FrameRateSample(clock_.now());
  return entry;
}

namespace {

// The caller holds the entry's mutex, also while the sinks run. A sink must therefore not call
// back into the registry, which would lock the same mutex again or take the two mutexes in the
// wrong order.
void deliver(std::map<std::uint64_t, StreamRegistry::Watcher>& watchers, const mediaroom::VideoFrame& frame,
             rt::Clock& clock) {
  const auto planes = planes_of(frame);
  if (planes.width == 0) {
    return;
  }
  for (auto& [id, watcher] : watchers) {
    // A watcher whose sink was closed is passed over before its pacer is asked.
    if (!watcher.sink || !capture::pace_frame(watcher.pacer, clock.now(), watcher.limits.fps)) {
      continue;
    }
    // Encoding takes real time, so it is measured on the steady clock and not on the clock that
    // paces the frames. A picture that fails to encode counts neither as a frame nor in the time.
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
        // Only the sinks are dropped. The watcher stays, so the watch is still counted and its
        // statistics can be read until unwatch removes it.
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
    // The wait is bounded so that a stop request, an ended source or the loss of the last watcher
    // is noticed within about 50 ms even on a silent stream.
    auto frame = entry->frames->next(kFrameWait);
    if (!frame) {
      continue;
    }
    // Drains what queued up while the last picture was encoded, so slow encoding skips pictures
    // and does not fall behind. If three are ready, the newest is delivered and `frames_seen`
    // grows by one.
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

// Tells the server to send the track or not; answers whether it was sending before.
bool set_enabled(mediaroom::MediaRoom& room, StreamRegistry::Entry& entry, bool enabled) {
  // The request below goes out even when nothing changes; callers use the old value to tell a
  // resume from a stream that was already running.
  const bool was = entry.enabled.exchange(enabled);
  (void)room.set_track_enabled(entry.sid, enabled);
  return was;
}

rt::Task<void> reapply_watch_quality(std::weak_ptr<StreamRegistry::Entry> weak,
                                     std::shared_ptr<mediaroom::MediaRoom> room, rt::Clock* clock) {
  co_await clock->sleep_for(kQualityReapply);
  auto entry = weak.lock();
  // Reads the quality in force now, not the one at the time of the first request, so a watcher
  // that asked for more during the wait is not lowered again.
  if (entry && entry->enabled.load()) {
    (void)room->set_video_quality(entry->sid, layer_of(entry->applied_quality.load()));
  }
}

// Clears the entry's watchdog mark however the watchdog ends.
struct KickMark {
  std::weak_ptr<StreamRegistry::Entry> entry;
  ~KickMark() {
    if (auto held = entry.lock()) {
      held->kick_running.store(false);
    }
  }
};

// Ends when more than `baseline` pictures were seen, when the last viewer left or when the entry
// is gone. The entry is locked anew after each wait, so a sleeping watchdog does not keep a
// removed stream and its reader alive.
rt::Task<void> kick_silent_stream(std::weak_ptr<StreamRegistry::Entry> weak,
                                  std::shared_ptr<mediaroom::MediaRoom> room,
                                  std::optional<rt::UnboundedSender<std::string>> keyframe_requests,
                                  rt::Clock* clock, std::uint64_t baseline) {
  const KickMark mark{weak};
  std::string sid;
  if (auto entry = weak.lock()) {
    sid = entry->sid;
  }
  for (std::size_t attempt = 0;; ++attempt) {
    // The waits count from the end of the previous round: the first check comes at 1500 ms, the
    // second at 1500 + 200 + 2500 = 4200 ms. Later attempts stay at the last wait.
    co_await clock->sleep_for(kKickWaits[std::min(attempt, kKickWaits.size() - 1)]);
    {
      auto entry = weak.lock();
      if (!entry) {
        co_return;
      }
      if (entry->frames_seen.load() > baseline) {
        if (attempt != 0) {
          LOG_INFO("voice: frames from {} are here after {} retry(ies)", sid, attempt);
        }
        co_return;
      }
      // Uses the atomic count that apply_demand stores, so no entry lock is needed here.
      if (entry->viewer_count.load() == 0) {
        co_return;
      }
      LOG_INFO("voice: no frames from {} — re-enabling to ask for a keyframe ({})", sid, attempt + 1);
      if (attempt != 0 && keyframe_requests) {
        keyframe_requests->send(sid);
      }
      set_enabled(*room, *entry, false);
    }
    co_await clock->sleep_for(kKickPause);
    // The last viewer may have left during the pause; resuming then would make the server send a
    // stream nobody watches.
    auto entry = weak.lock();
    if (!entry || entry->viewer_count.load() == 0) {
      co_return;
    }
    set_enabled(*room, *entry, true);
  }
}

}  // namespace

StreamRegistry::StreamRegistry(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                               std::optional<rt::UnboundedSender<std::string>> keyframe_requests,
                               rt::Executor executor, rt::Clock& clock)
    : room_(std::move(room)),
      watched_(std::move(watched)),
      keyframe_requests_(std::move(keyframe_requests)),
      executor_(std::move(executor)),
      clock_(clock) {}

StreamRegistry::~StreamRegistry() {
  stop_all();
}

void StreamRegistry::stop_all() {
  std::map<std::string, std::shared_ptr<Entry>> remote;
  std::map<std::uint64_t, std::shared_ptr<Entry>> own;
  {
    std::lock_guard lock(mutex_);
    // Moving the maps out keeps the joins off the lock and leaves them empty, so a second call,
    // such as the destructor's after an explicit one, finds nothing to end.
    remote = std::exchange(remote_, {});
    own = std::exchange(own_, {});
  }
  tasks_.abort_all();
  // The readers are joined here, outside the lock.
}

// The track is paused first because a new entry has no watchers, which matches its `enabled`
// starting as false. An entry already there under the same sid is replaced, and its watchers go
// with it.
void StreamRegistry::attach_remote_video(const mediaroom::TrackPublication& publication,
                                         const std::string& owner) {
  (void)room_->set_track_enabled(publication.sid, false);
  auto entry = start_entry(publication.sid, owner, publication, room_->remote_video(publication.sid), true);
  entry->reader = rt::NamedThread("brelk-watch", read_frames, entry.get(), &clock_);
  // Declared before the lock so that it is destroyed after the unlock: joining the old reader can
  // take a whole frame wait or an encoding.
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
    // Taken out under the lock and released after it, because the release joins the reader.
    gone = std::move(found->second);
    remote_.erase(found);
  }
  gone.reset();
}

void StreamRegistry::remove_participant_streams(const std::string& owner) {
  // The ids are collected first, since remove_stream locks the same mutex and erases from the map
  // being walked here.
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

// Turns the present watchers into requests to the server. Its callers hold the registry's mutex,
// which keeps these requests in order, but must have let go of the entry's mutex, as it is locked
// here.
void StreamRegistry::apply_demand(const std::shared_ptr<Entry>& entry) {
  std::optional<WatchQuality> wanted;
  std::size_t viewers = 0;
  {
    std::lock_guard lock(entry->mutex);
    viewers = entry->watchers.size();
    for (const auto& [id, watcher] : entry->watchers) {
      // The qualities are ordered low, medium, high, so watchers at low and high together give
      // high. With no watcher it stays empty, and the stream is paused below.
      wanted = std::max(wanted.value_or(WatchQuality::low), watcher.limits.quality);
    }
  }
  entry->viewer_count.store(viewers);
  if (!wanted) {
    set_enabled(*room_, *entry, false);
    return;
  }
  const bool was_enabled = set_enabled(*room_, *entry, true);
  (void)room_->set_video_quality(entry->sid, layer_of(*wanted));
  // Only a resume below the high layer is asked for twice; a stream that was already sending gets
  // the one request above.
  if (*wanted != WatchQuality::high && !was_enabled) {
    tasks_.spawn(executor_, reapply_watch_quality(entry, room_, &clock_), "voice watch quality re-request");
  }
  entry->applied_quality.store(*wanted);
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
    const auto& entry = found->second;
    // Read before apply_demand, which sets the flag.
    const bool was_enabled = entry->enabled.load();
    {
      std::lock_guard watchers(entry->mutex);
      entry->watchers.emplace(id, Watcher{.limits = limits,
                                          .pacer = {},
                                          .stats = {.started = std::chrono::steady_clock::now()},
                                          .sink = std::move(sink)});
    }
    apply_demand(entry);
    // The exchange allows one watchdog per entry. The flag matters during a watchdog's own pause:
    // the stream then counts as disabled, and a watcher arriving in it would otherwise start a
    // second one.
    if (!was_enabled && !entry->kick_running.exchange(true)) {
      // Pictures that never count as arrived keep the watchdog asking (a test of the retries).
      const std::uint64_t baseline = env::get("BRELK_FAKE_BLACK") ? std::numeric_limits<std::uint64_t>::max()
                                                                  : entry->frames_seen.load();
      tasks_.spawn(executor_, kick_silent_stream(entry, room_, keyframe_requests_, &clock_, baseline),
                   "voice silent stream watchdog");
    }
  }
  LOG_INFO("voice: watching {} ({})", sid, id);
  // Reached only by a watch that succeeded, and outside the registry's lock.
  watched_->with([&](WatchMap& watches) { return watches.emplace(id, sid); });
  tasks_.spawn(executor_, announce_watch_start(room_, watched_, id, &clock_), "voice watch announcement");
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
  // No entry lock is needed yet: the reader starts below, after the watcher, `ended` and `release`
  // are in place.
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
  {
    std::lock_guard lock(mutex_);
    if (auto own = own_.find(id); own != own_.end()) {
      gone = std::move(own->second);
      own_.erase(own);
    } else {
      for (auto& [sid, entry] : remote_) {
        std::unique_lock watchers(entry->mutex);
        if (entry->watchers.erase(id) != 0) {
          // apply_demand locks this mutex itself, so it must be free by then.
          watchers.unlock();
          apply_demand(entry);
        }
      }
    }
  }
  // For an own watch this joins the reader and runs `release`, both outside the lock.
  gone.reset();
  // Own watches were never put into this map, so ending one announces nothing; neither does a
  // second unwatch with the same id.
  if (watched_->with([&](WatchMap& watches) { return watches.erase(id) != 0; })) {
    announce_watching(*room_, *watched_);
  }
}

void StreamRegistry::set_watch_quality(std::uint64_t id, WatchLimits limits) {
  std::lock_guard lock(mutex_);
  if (auto own = own_.find(id); own != own_.end()) {
    std::lock_guard watchers(own->second->mutex);
    if (auto found = own->second->watchers.find(id); found != own->second->watchers.end()) {
      // Capped again, as at the start of the watch. The reader looks at the limits for each
      // picture, so the next one already follows them.
      found->second.limits = own_watch_limits(limits);
    }
    return;
  }
  for (auto& [sid, entry] : remote_) {
    std::unique_lock watchers(entry->mutex);
    if (auto found = entry->watchers.find(id); found != entry->watchers.end()) {
      found->second.limits = limits;
      watchers.unlock();
      apply_demand(entry);
    }
  }
}

std::vector<StreamItem> StreamRegistry::streams() const {
  std::vector<StreamItem> out;
  std::lock_guard lock(mutex_);
  for (const auto& [sid, entry] : remote_) {
    std::lock_guard watchers(entry->mutex);
    const std::uint64_t frames_seen = entry->frames_seen.load();
    // The rate sample moves on only here, so the rate is measured between calls of this method. It
    // changes the entry, which is why the entry's mutex is held although the method is const.
    const std::uint32_t fps = entry->fps_sample.update(frames_seen, clock_.now(), !entry->watchers.empty());
    out.push_back({.id = sid,
                   .owner = entry->owner,
                   .name = entry->publication.name,
                   .source = entry->publication.source,
                   .viewers = entry->watchers.size(),
                   .frames_seen = frames_seen,
                   .fps = fps,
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
    // An own entry stands for one watch, so its watchers need not be counted or locked.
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
      // The stored statistics carry no quality; it is worked out from the limits in force now: 94
      // at high, 72 at low and medium.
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
