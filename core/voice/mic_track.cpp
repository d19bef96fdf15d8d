#include "core/voice/mic_track.h"

#include "base/log/log.h"
#include "core/state/app_state.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";

bool published_muted(const mediaroom::MediaRoom& room, const std::string& sid) {
  for (const auto& track : room.local_participant().tracks) {
    if (track.sid == sid) {
      return track.muted;
    }
  }
  return false;
}

}  // namespace

rt::Task<Result<std::shared_ptr<mediaroom::LocalAudioTrack>>> publish_mic_track(
    std::shared_ptr<mediaroom::MediaRoom> room, int bitrate, bool muted, MuteChangedAt mute_changed_at,
    rt::Clock* clock) {
  mediaroom::PublishAudioOptions options{.name = "voice",
                                         .source = mediaroom::TrackSource::microphone,
                                         .bitrate = bitrate,
                                         .dtx = false,
                                         .muted = muted};
  if (muted) {
    mute_changed_at->store(state::now_ms(clock->system_now()));
  }
  auto track = co_await mediaroom::publish_audio_task(room, options);
  if (!track) {
    co_return fail(std::move(track.error()).context("publish voice"));
  }
  LOG_INFO("voice: mic published — Opus {} kbps, DTX false, muted {}", bitrate / 1000, muted);
  co_return std::move(*track);
}

rt::Task<void> run_mic_bitrate_watch(MicBitrateWatch watch) {
  int noted = watch.published_bitrate;
  for (;;) {
    co_await watch.changed->wait();
    const int bitrate = watch.audio->voice_bitrate();
    if (bitrate == noted) {
      continue;
    }
    noted = bitrate;
    auto current = watch.mic_track->get();
    bool muted = false;
    if (current) {
      muted = published_muted(*watch.room, current->sid());
      if (auto gone = watch.room->unpublish(current->sid()); !gone) {
        LOG_WARN("voice: unpublish mic for quality change: {}", gone.error().chain_text());
      }
    }
    auto track = co_await publish_mic_track(watch.room, bitrate, muted, watch.mute_changed_at, &watch.clock);
    if (!track) {
      LOG_WARN("voice: republish mic: {}", track.error().chain_text());
      continue;
    }
    watch.mic_track->set(*track);
    watch.audio->set_call_source(*track, watch.counters);
  }
}

}  // namespace brelk::voice
