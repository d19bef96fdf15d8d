/*
 * Moves one subscriber between layers by keeping two sources, the one sent and the one wanted.
 * switch_to and restart change them and tell whether a key frame must be requested; on_packet then
 * judges each packet and completes the switch.
 */
#include "testing/mediaserver/layer_switch.h"

namespace brelk::mediaserver {

bool LayerSwitch::switch_to(const LayerSource& target) {
  if (target == target_)
    return false;
  target_ = target;
  asked_at_.reset();
  if (target_.mid.empty()) {
    sent_ = {};
    return false;
  }
  return waiting();
}

bool LayerSwitch::restart() {
  sent_ = {};
  asked_at_.reset();
  return !target_.mid.empty();
}

LayerSwitch::Step LayerSwitch::on_packet(const LayerSource& source, std::optional<bool> key_frame_start,
                                         std::uint32_t timestamp) {
  if (waiting() && source == target_) {
    if (key_frame_start.value_or(true)) {
      sent_ = target_;
      asked_at_.reset();
      return {.forward = true};
    }
    // The request went out when the switch was made; the layer's own clock times the next one.
    if (!asked_at_) {
      asked_at_ = timestamp;
    } else if (static_cast<std::int32_t>(timestamp - *asked_at_) >= kAskAgainAfter) {
      // The difference is taken modulo 2^32 and read as signed, so it holds across a timestamp
      // wrap and is negative for a late packet.
      asked_at_ = timestamp;
      return {.ask_key_frame = true};
    }
    return {};
  }
  return {.forward = !sent_.mid.empty() && source == sent_};
}

}  // namespace brelk::mediaserver
