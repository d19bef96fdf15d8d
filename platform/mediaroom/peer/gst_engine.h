#pragma once

#include "base/error/error.h"

namespace brelk::mediaroom {

// Initialises the media engine once per process and makes the DTLS certificate early, so that the
// first connection does not wait for its generation. Safe to call from any thread, any number of times.
Result<void> ensure_media_engine();

}  // namespace brelk::mediaroom
