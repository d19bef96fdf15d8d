/*
 * Reduces what a publisher declares and what subscribers ask for to quality numbers, which rise
 * with the size of the layer. The functions keep no state.
 */
#include "testing/mediaserver/layer_choice.h"

#include <algorithm>
#include <vector>

#include "testing/mediaserver/room_media.h"

namespace brelk::mediaserver {

namespace wire = mediaroom::wire;

int quality_for_dimensions(const wire::TrackInfo& track, std::uint32_t width, std::uint32_t height) {
  if (track.type() != wire::VIDEO || track.height() == 0)
    return kQualityHigh;
  const bool portrait = track.width() < track.height();
  std::uint32_t requested = portrait ? width : height;
  std::vector<std::uint32_t> sizes{180, 360, portrait ? track.width() : track.height()};
  if (track.layers_size() > 0) {
    // Declared layers are compared by their height, whatever the orientation.
    sizes.clear();
    for (const auto& layer : track.layers())
      sizes.push_back(layer.height());
    std::sort(sizes.begin(), sizes.end());
    requested = height;
  }
  // A layer a little smaller than asked still does.
  requested = static_cast<std::uint32_t>(static_cast<float>(requested) * 0.9f);
  // A 1280x720 track without layers, asked for 640x360, compares 324 with 180, then 360, and gives
  // 1. Of equal neighbours the later wins, and the last size serves when no earlier one is large
  // enough.
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    if (sizes[i] >= requested && sizes[i] != sizes[i + 1])
      return static_cast<int>(i);
  }
  return static_cast<int>(sizes.size()) - 1;
}

DeclaredLayers declared_layers(const wire::AddTrackRequest& add) {
  DeclaredLayers declared;
  for (const auto& layer : add.layers()) {
    declared.qualities.insert(layer.quality());
    // A layer without an ssrc still counts as declared but cannot be looked up by one.
    if (layer.ssrc() != 0)
      declared.quality_by_ssrc[layer.ssrc()] = layer.quality();
  }
  return declared;
}

std::set<int> wanted_layers(const std::set<int>& declared, const std::vector<int>& asked) {
  std::set<int> wanted;
  for (const int quality : asked) {
    if (quality >= kQualityOff || declared.empty())
      continue;
    // Takes the highest declared quality not above the asked one, else the lowest: with {1, 2}
    // declared, asking 0 gives 1. The check above for an empty set keeps *best readable.
    const auto best = declared.upper_bound(quality);
    wanted.insert(best == declared.begin() ? *best : *std::prev(best));
  }
  return wanted;
}

}  // namespace brelk::mediaserver
