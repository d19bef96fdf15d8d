#pragma once

#include <cstddef>
#include <memory>

#include "base/runtime/task.h"
#include "core/screen/share_audio_sink.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::screen {

// The hand-over of a share's mono blocks from the capture's thread to the task that feeds its track: at
// most 64 blocks (640 ms) wait and further ones are dropped, so the capture thread never waits on the
// track.
struct ShareAudioChannel {
  static constexpr std::size_t kCapacity = 64;
  // The capture's side; false for a block that was dropped.
  ShareAudioSink::Send send;
  // Hands the blocks to the track in order; ends once `send` and its copies are gone and none waits.
  rt::Task<void> feed;
};

ShareAudioChannel share_audio_channel(std::shared_ptr<mediaroom::LocalAudioTrack> track);

}  // namespace brelk::screen
