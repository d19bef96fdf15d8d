/*
 * Creates the link, starts a thread that runs the denoise loop on it, and hands both to a new
 * voice worker. If the thread cannot start, the worker gets the link and a null thread.
 */
#include "core/voice_models/denoise_thread.h"

#include <atomic>
#include <system_error>

#include "base/runtime/thread_name.h"

namespace brelk::voice_models {
namespace {

class RunningDenoiseThread final : public DenoiseThread {
 public:
  RunningDenoiseThread(std::shared_ptr<DenoiseLink> link, std::shared_ptr<ModelSource> models,
                       bool flush_to_zero)
      : link_(std::move(link)), models_(std::move(models)) {
    // Started in the body, once the other members exist, because the new thread uses them through
    // `this` at once.
    thread_ = rt::NamedThread("brelk-denoise", [this, flush_to_zero] {
      run_denoise_worker(*link_, *models_, flush_to_zero);
      // Set after the loop has returned, when the thread no longer touches the link or the models.
      ended_.store(true);
    });
  }
  bool ended() const override { return ended_.load(); }

 private:
  std::shared_ptr<DenoiseLink> link_;
  std::shared_ptr<ModelSource> models_;
  std::atomic<bool> ended_{false};
  rt::NamedThread thread_;  // last: joined before the rest goes
};

}  // namespace

std::unique_ptr<VoiceWorker> start_denoise_worker(std::shared_ptr<ModelSource> models,
                                                  DenoiseWorkerOptions options) {
  auto link = std::make_shared<DenoiseLink>();
  std::unique_ptr<DenoiseThread> thread;
  try {
    thread = std::make_unique<RunningDenoiseThread>(link, std::move(models), options.flush_to_zero);
  } catch (const std::system_error&) {
    thread = nullptr;
  }
  return std::make_unique<VoiceWorker>(std::move(link), std::move(thread), options.tuning);
}

}  // namespace brelk::voice_models
