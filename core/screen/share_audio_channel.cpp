/*
 * Builds both ends of a bounded queue on top of an unbounded channel. The send closure and the
 * feeding task share one atomic count, raised before a block is queued and lowered when it is
 * taken out or refused.
 */
#include "core/screen/share_audio_channel.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/runtime/channel.h"

namespace brelk::screen {

namespace {

using Block = std::vector<std::int16_t>;

rt::Task<void> feed_blocks(rt::UnboundedReceiver<Block> blocks,
                           std::shared_ptr<std::atomic<std::size_t>> waiting,
                           std::shared_ptr<mediaroom::LocalAudioTrack> track) {
  while (auto block = co_await blocks.receive()) {
    waiting->fetch_sub(1);
    track->push(mediaroom::AudioFrame{.samples = std::move(*block), .channels = 1});
  }
}

}  // namespace

ShareAudioChannel share_audio_channel(std::shared_ptr<mediaroom::LocalAudioTrack> track) {
  auto [sender, receiver] = rt::unbounded<Block>();
  auto waiting = std::make_shared<std::atomic<std::size_t>>(0);
  auto send = [sender = std::move(sender), waiting](Block block) mutable {
    // Counting first keeps the unsigned count from going below zero when the feeder takes the
    // block at once. With 64 waiting, `fetch_add` returns 64, so the 65th block is uncounted again
    // and refused.
    if (waiting->fetch_add(1) >= ShareAudioChannel::kCapacity) {
      waiting->fetch_sub(1);
      return false;
    }
    if (!sender.send(std::move(block))) {
      waiting->fetch_sub(1);
      return false;
    }
    return true;
  };
  return {.send = std::move(send), .feed = feed_blocks(std::move(receiver), waiting, std::move(track))};
}

}  // namespace brelk::screen
