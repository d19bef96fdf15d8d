/*
 * Switches the sound of a share on or off as one blocking step under the share's lock, and reports
 * its state. Switching on publishes a track, starts the capture and spawns a task that carries
 * blocks from the capture to the track. A capture that ends by itself only leaves its reason in a
 * shared SoundEnd; the next switch or view reads it there.
 */
#include "core/screen/share_sound.h"

#include <boost/asio/this_coro.hpp>

#include "base/log/log.h"
#include "core/screen/share_audio_channel.h"

namespace brelk::screen {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::screen";

// The capture and the task feeding its blocks to the track. The capture stops first, so no block is
// left to feed when the task is aborted.
struct RunningSound {
  // Members are destroyed in reverse order, so the feed must stay declared before the capture for
  // the capture to go first.
  rt::TaskSet feed;
  ShareAudioCapture capture;
};

// Stops the capture, then takes the track out of the call.
void drop_sound(ShareSound sound, mediaroom::MediaRoom& room) {
  sound.capture.reset();
  if (sound.track) {
    (void)room.unpublish(sound.track->sid());
  }
}

// A sound that has ended still occupies share.sound, so its presence alone does not mean it is
// running.
bool sound_running(const ShareEntry& share) {
  return share.sound && !share.sound->end->reason();
}

}  // namespace

rt::Task<Result<void>> set_share_sound(std::shared_ptr<ShareEntry> share,
                                       std::shared_ptr<mediaroom::MediaRoom> room, ShareSoundSource& source,
                                       bool on) {
  // Taken before the work moves to the blocking pool, so the feed task can be spawned on the
  // caller's executor.
  const rt::Executor executor = co_await boost::asio::this_coro::executor;
  auto change = [share, room, &source, on, executor]() -> Result<void> {
    std::lock_guard lock(share->mutex);
    // Records what was asked for, even if the start below fails.
    share->options.audio = on;
    // Switching on passes here when an ended sound is left over, which is then replaced; switching
    // off passes too, to clear it away.
    if (on ? sound_running(*share) : !share->sound) {
      return {};
    }
    if (auto old = std::exchange(share->sound, std::nullopt)) {
      // A sound that ended by itself keeps its reason on show.
      if (auto why = old->end->reason()) {
        share->audio_error = std::move(why);
      }
      drop_sound(std::move(*old), *room);
    }
    if (!on) {
      return {};
    }
    auto track = room->publish_audio({.name = "screen-audio:" + share->sid,
                                      .source = mediaroom::TrackSource::screen_share_audio,
                                      .bitrate = 128'000,
                                      .dtx = false});
    if (!track) {
      auto error = std::move(track.error()).context("publish screen audio");
      share->audio_error = error.chain_text();
      return fail(std::move(error));
    }
    // Both the window flag and an id are needed to pick one application; otherwise the default
    // request is used.
    const AppAudioRequest request =
        share->options.window && share->options.source_id
            ? AppAudioRequest{.kind = AppAudioRequest::Kind::window, .id = *share->options.source_id}
            : AppAudioRequest{};
    auto channel = share_audio_channel(*track);
    auto end = std::make_shared<SoundEnd>();
    // Holds the SoundEnd and a copy of the sid rather than the share, so the callback works
    // without the share's lock.
    auto on_end = [end, sid = share->sid](const std::string& why) {
      LOG_WARN("screen share {}: sound ended: {}", sid, why);
      end->set(why);
    };
    auto capture = source.start(request, std::move(channel.send), std::move(on_end));
    // The track is already published by now, so a failed start has to take it out again.
    if (!capture) {
      (void)room->unpublish((*track)->sid());
      share->audio_error = capture.error().chain_text();
      return fail(std::move(capture.error()));
    }
    // Copied out before the capture is moved away below.
    auto scope = capture->scope;
    auto running = std::make_shared<RunningSound>();
    running->capture = std::move(*capture);
    running->feed.spawn(executor, std::move(channel.feed), "screen share sound feed");
    share->sound = ShareSound{
        .capture = std::move(running), .track = *track, .scope = std::move(scope), .end = std::move(end)};
    share->audio_error.reset();
    return {};
  };
  auto blocking = share->blocking;
  // The change waits for a mutex and for the sound server, which would hold up the caller's
  // executor. The source is captured by reference and must outlive this wait.
  co_return co_await rt::run_blocking(*blocking, change);
}

ShareSoundView share_sound_view(const ShareEntry& share) {
  ShareSoundView view{.error = share.audio_error};
  if (share.sound) {
    view.scope = share.sound->scope;
    // An end reason takes precedence over the error of an earlier start, and the scope stays
    // visible after the end.
    if (auto why = share.sound->end->reason()) {
      view.error = std::move(why);
    } else {
      view.running = true;
    }
  }
  return view;
}

}  // namespace brelk::screen
