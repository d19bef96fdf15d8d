#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/blocking.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "base/runtime/thread_name.h"
#include "core/screen/encoder_priority.h"
#include "core/screen/share_feed.h"
#include "core/screen/share_ladder.h"
#include "core/screen/sound_end.h"
#include "platform/capture/capture_platform.h"
#include "platform/capture/capture_session.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::screen {

// The sound of a share once it is on: its capture and its track.
struct ShareSound {
  std::shared_ptr<void> capture;  // dropping it stops the capture and the feeding of the track
  std::shared_ptr<mediaroom::LocalAudioTrack> track;
  std::string scope;
  std::shared_ptr<SoundEnd> end = std::make_shared<SoundEnd>();
};

// One of the user's own screen shares in a call.
struct ShareEntry {
  std::string sid;  // the published track's id: the stream id
  std::string backend;
  std::shared_ptr<ShareFeed> feed;
  std::shared_ptr<mediaroom::LocalVideoTrack> track;
  std::optional<capture::CaptureHandle> capture;
  rt::NamedThread keepalive;
  // "brelk-screen": polls the desktop capturer when the capture session could not capture the source.
  rt::NamedThread screen;
  // The share's background tasks (watchdog, end of capture); they end with the entry.
  rt::TaskSet tasks;
  // Where its capture is stopped and joined.
  rt::BlockingPool* blocking = nullptr;

  // Serialises changes of one share (quality, sound); the options and sound are read under it too.
  std::mutex mutex;
  ShareOptions options;
  std::optional<ShareSound> sound;
  std::optional<std::string> audio_error;
};

class ShareSoundSource;

// What a share start needs outside the call.
struct ShareServices {
  capture::CapturePlatform& platform;
  ShareSoundSource& sound;
  rt::BlockingPool& blocking;
  rt::Clock& clock;
  ThreadPriorities& threads;
  // How long the start waits for the first picture.
  std::chrono::milliseconds first_frame_limit{30'000};
};

// The start command's arguments as the share keeps them: titles by kind, frame rate clamped to 1..120.
ShareOptions share_options(std::optional<std::uint64_t> source_id, bool window,
                           std::optional<std::uint32_t> fps, std::optional<std::string> title,
                           std::optional<std::uint32_t> max_height, std::optional<bool> text,
                           std::optional<bool> audio);

// Captures the screen or window, waits for its first picture and publishes it as an H.264 screen track
// with the ladder's layers. On failure nothing is left running or published.
rt::Task<Result<std::shared_ptr<ShareEntry>>> start_screen_share(std::shared_ptr<mediaroom::MediaRoom> room,
                                                                 ShareServices services,
                                                                 ShareOptions options);

// Ends a share taken out of its list: background tasks, capture and keep-alive, then its tracks (a failed
// unpublish is ignored). The slow parts run on the blocking pool.
rt::Task<void> stop_screen_capture(std::shared_ptr<ShareEntry> share,
                                   std::shared_ptr<mediaroom::MediaRoom> room);

}  // namespace brelk::screen
