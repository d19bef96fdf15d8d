#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brelk::mediaserver {

// Where a layer of a published track comes from on the publisher side: a media section of its own, or
// one SSRC among the layers of a section. No mid: no layer.
struct LayerSource {
  std::string mid;
  std::uint32_t ssrc = 0;  // 0: whatever the section carries
  bool operator==(const LayerSource&) const = default;
};

// Which layer of a track one subscriber is sent, switched as a real server switches it: the layer sent
// goes on until the layer to switch to starts a key frame, so the subscriber's decoder never gets a
// frame without the frames it refers to. While it waits it asks for that key frame again every half
// second of the waited-for layer's RTP time, since a publisher may leave a request unanswered.
class LayerSwitch {
 public:
  // Switches to `target` (no mid: sends nothing from now on); true when a key frame of it must be asked
  // for now.
  bool switch_to(const LayerSource& target);
  // The subscriber starts decoding afresh: the target's next key frame starts what it is sent. True when
  // a key frame must be asked for now.
  bool restart();

  struct Step {
    bool forward = false;
    bool ask_key_frame = false;  // of the target again
  };
  // A packet of `source` with RTP `timestamp`; `key_frame_start` as starts_key_frame read it (nullopt:
  // key frames cannot be told, so the switch is made at once).
  Step on_packet(const LayerSource& source, std::optional<bool> key_frame_start, std::uint32_t timestamp);

  const LayerSource& sent() const { return sent_; }
  const LayerSource& target() const { return target_; }
  bool waiting() const { return target_ != sent_; }

 private:
  static constexpr std::int32_t kAskAgainAfter = 45'000;  // half a second at video's 90 kHz

  LayerSource sent_;
  LayerSource target_;
  std::optional<std::uint32_t> asked_at_;  // RTP time of the target when its key frame was last asked for
};

}  // namespace brelk::mediaserver
