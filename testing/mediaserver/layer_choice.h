#pragma once

#include <cstdint>

#include "platform/mediaroom/wire/signal.pb.h"

namespace brelk::mediaserver {

// The quality a subscriber asking for `width` x `height` of `track` gets, as a real server picks it: the
// lowest layer at least 90% as tall as asked (as wide, for portrait video), else the top one. Without
// declared layers the sizes are 180, 360 and the track's own.
int quality_for_dimensions(const mediaroom::wire::TrackInfo& track, std::uint32_t width,
                           std::uint32_t height);

}  // namespace brelk::mediaserver
