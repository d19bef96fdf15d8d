/*
 * Keeps warnings about full stream queues from flooding the log when a reader stays behind.
 */
#include "platform/mediaroom/room/tracks.h"

#include "base/log/log.h"

namespace brelk::mediaroom {

namespace {

constexpr std::string_view kLogTarget = "brelk_mediaroom::room";
constexpr std::uint64_t kOverflowLogEvery = 100;

}  // namespace

void note_stream_overflow(bool audio, std::uint64_t dropped) {
  // Expects the running total, not the loss of one push: 1, 100 and 200 are logged, 2 to 99 are
  // not.
  if (dropped == 1 || dropped % kOverflowLogEvery == 0) {
    LOG_WARN("native {} stream queue overflow; dropped {} queued frames", audio ? "audio" : "video", dropped);
  }
}

}  // namespace brelk::mediaroom
