#include "core/screen/share_sound.h"

#include "base/log/log.h"

namespace brelk::screen {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::screen";

// Stops the capture, then takes the track out of the call.
void drop_sound(ShareSound sound, mediaroom::MediaRoom& room) {
  sound.capture.reset();
  if (sound.track) {
    (void)room.unpublish(sound.track->sid());
  }
}

}  // namespace

rt::Task<Result<void>> set_share_sound(std::shared_ptr<ShareEntry> share,
                                       std::shared_ptr<mediaroom::MediaRoom> room, ShareSoundSource& source,
                                       bool on) {
  auto change = [share, room, &source, on]() -> Result<void> {
    std::lock_guard lock(share->mutex);
    if (auto old = std::exchange(share->sound, std::nullopt)) {
      drop_sound(std::move(*old), *room);
    }
    share->options.audio = on;
    share->audio_error.reset();
    if (!on) {
      return {};
    }
    auto track = room->publish_audio({.name = "screen-audio:" + share->sid,
                                      .source = mediaroom::TrackSource::screen_share_audio,
                                      .bitrate = 128'000,
                                      .dtx = false});
    if (!track) {
      share->audio_error = track.error().chain_text();
      return fail(std::move(track.error()).context("publish screen audio"));
    }
    const AppAudioRequest request =
        share->options.window && share->options.source_id
            ? AppAudioRequest{.kind = AppAudioRequest::Kind::window, .id = *share->options.source_id}
            : AppAudioRequest{};
    auto send = [track = *track](std::vector<std::int16_t> block) {
      track->push(mediaroom::AudioFrame{.samples = std::move(block), .channels = 1});
      return true;
    };
    // A capture that ends by itself shows as an error, not as sound that is on and silent.
    auto on_end = [weak = std::weak_ptr(share)](const std::string& why) {
      if (auto held = weak.lock()) {
        LOG_WARN("screen share {}: sound ended: {}", held->sid, why);
      }
    };
    auto capture = source.start(request, std::move(send), std::move(on_end));
    if (!capture) {
      (void)room->unpublish((*track)->sid());
      share->audio_error = capture.error().chain_text();
      return fail(std::move(capture.error()));
    }
    auto scope = capture->scope;
    share->sound = ShareSound{.capture = std::make_shared<ShareAudioCapture>(std::move(*capture)),
                              .track = *track,
                              .scope = std::move(scope)};
    return {};
  };
  auto blocking = share->blocking;
  co_return co_await rt::run_blocking(*blocking, change);
}

}  // namespace brelk::screen
