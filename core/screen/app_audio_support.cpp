#include "core/screen/app_audio_support.h"

namespace brelk::screen {

namespace {

constexpr const char* kBackend = "pulse-sink-input";

}  // namespace

AppAudioSupport::AppAudioSupport(std::function<Result<void>()> probe) {
  std::promise<Result<void>> promise;
  outcome_ = promise.get_future().share();
  probe_ = rt::NamedThread(
      "brelk-appaudio-probe",
      [probe = std::move(probe), promise = std::move(promise)]() mutable { promise.set_value(probe()); });
}

records::AppAudioAvailability AppAudioSupport::answer(std::chrono::milliseconds limit) const {
  if (outcome_.wait_for(limit) != std::future_status::ready) {
    return {.available = false, .backend = kBackend, .reason = "звуковой сервер не ответил"};
  }
  const Result<void>& outcome = outcome_.get();
  if (!outcome) {
    return {.available = false,
            .backend = kBackend,
            .reason = "звуковой сервер недоступен (" + outcome.error().chain_text() + ")"};
  }
  return {.available = true, .backend = kBackend, .reason = std::nullopt};
}

}  // namespace brelk::screen
