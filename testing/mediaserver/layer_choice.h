#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "platform/mediaroom/wire/signal.pb.h"

namespace brelk::mediaserver {

// The quality a subscriber asking for `width` x `height` of `track` gets, as a real server picks it: the
// lowest layer at least 90% as tall as asked (as wide, for portrait video), else the top one. Without
// declared layers the sizes are 180, 360 and the track's own.
int quality_for_dimensions(const mediaroom::wire::TrackInfo& track, std::uint32_t width,
                           std::uint32_t height);

// The layers a publisher declares for a track: their qualities, and the quality of each whose SSRC it
// names (current clients name none: their layers' packets name them by rid).
struct DeclaredLayers {
  std::set<int> qualities;
  std::map<std::uint32_t, int> quality_by_ssrc;
};
DeclaredLayers declared_layers(const mediaroom::wire::AddTrackRequest& add);

// The declared layers (`declared`, not empty) the subscribers asking for `asked` qualities are sent: for
// each, the best one up to what it asks, else the lowest; none for those who ask for kQualityOff.
std::set<int> wanted_layers(const std::set<int>& declared, const std::vector<int>& asked);

}  // namespace brelk::mediaserver
