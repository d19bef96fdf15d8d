#pragma once

#include <cstdint>

#include "base/error/error.h"
#include "core/screen/screen_share.h"

namespace brelk::screen {

// A running share's new height limit and frame rate, at once: the sender's encodings get the ladder for
// the capture's size (by rid: "q" low, "h" mid, others top), then the feed and the capture follow. A
// refused change (`share_quality_failed`) or a share without a track yet (`share_not_ready`) changes
// nothing.
Result<void> change_share_quality(ShareEntry& share, std::uint32_t max_height, std::uint32_t fps);

}  // namespace brelk::screen
