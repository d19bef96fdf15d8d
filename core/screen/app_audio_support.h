#pragma once

#include <chrono>
#include <functional>
#include <future>

#include "base/error/error.h"
#include "base/records/screen_share.h"
#include "base/runtime/thread_name.h"

namespace brelk::screen {

// Whether this system can capture one application's sound, found once in the background (asking the
// sound server takes a moment) and answered to the screen picker as {available, backend, reason}.
class AppAudioSupport {
 public:
  // `probe` succeeds when the sound server that application sound comes from can be used.
  explicit AppAudioSupport(std::function<Result<void>()> probe);

  // Waits at most `limit` for the probe; until it has answered, sound is not offered.
  records::AppAudioAvailability answer(std::chrono::milliseconds limit = std::chrono::seconds(2)) const;

 private:
  std::shared_future<Result<void>> outcome_;
  rt::NamedThread probe_;
};

}  // namespace brelk::screen
