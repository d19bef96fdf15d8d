/*
 * Lowers the priority of a share's encoder threads once they have had time to start, and decides
 * from a setting whether to do so.
 */
#include "core/screen/encoder_priority.h"

#include <fmt/ranges.h>

#include "base/log/log.h"
#include "platform/capture/thread_priority.h"

namespace brelk::screen {

namespace {
constexpr std::string_view kLogTarget = "brelk_core::screen";
constexpr std::string_view kEncoderThreads = "EncoderQueue";
constexpr auto kSettleTime = std::chrono::seconds(2);
}  // namespace

std::vector<std::string> ProcessThreadPriorities::lower_threads_priority(std::string_view fragment) {
  return capture::lower_named_threads({fragment});
}

bool lowers_encoder_priority(const std::optional<std::string>& setting) {
  // An unset optional never equals a text, so no setting means lowering, as do "Normal" and the
  // empty text.
  return setting != "normal";
}

rt::Task<void> lower_encoder_priority(ThreadPriorities& threads, rt::BlockingPool& blocking,
                                      rt::Clock& clock) {
  co_await clock.sleep_for(kSettleTime);
  // Holds threads by reference, so the object must outlive the task.
  auto lower = [&threads] { return threads.lower_threads_priority(kEncoderThreads); };
  const std::vector<std::string> changed = co_await rt::run_blocking(blocking, lower);
  LOG_INFO("screen share: lowered encoder threads {}", fmt::join(changed, ", "));
}

}  // namespace brelk::screen
