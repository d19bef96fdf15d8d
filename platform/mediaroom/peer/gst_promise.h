#pragma once

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {

// A webrtcbin promise whose answer is awaited for a limited time: an operation the engine never answers
// (a stuck streaming thread) must not hold its caller forever.
class PromiseReply {
 public:
  PromiseReply()
      : answered_(std::make_shared<Answered>()),
        promise_(gst_promise_new_with_change_func(
            &PromiseReply::on_change, std::make_unique<std::shared_ptr<Answered>>(answered_).release(),
            &PromiseReply::forget)) {}
  PromiseReply(const PromiseReply&) = delete;
  PromiseReply& operator=(const PromiseReply&) = delete;

  GstPromise* promise() const { return promise_.get(); }

  // The reply (owned by the promise) or an error; an answer later than `limit` counts as none.
  Result<const GstStructure*> wait(std::string_view what, std::chrono::milliseconds limit = kLimit) const {
    {
      std::unique_lock lock(answered_->mutex);
      if (!answered_->changed.wait_for(lock, limit, [this] { return answered_->done; })) {
        lock.unlock();
        gst_promise_interrupt(promise_.get());
        return fail("media: " + std::string(what) + ": no answer in time");
      }
    }
    if (gst_promise_wait(promise_.get()) != GST_PROMISE_RESULT_REPLIED) {
      return fail("media: " + std::string(what) + ": no answer");
    }
    const GstStructure* reply = gst_promise_get_reply(promise_.get());
    if (reply != nullptr && gst_structure_has_field(reply, "error")) {
      GError* given = nullptr;
      gst_structure_get(reply, "error", G_TYPE_ERROR, &given, nullptr);
      const glib::ErrorPtr error(given);
      return fail(std::string("media: ") + std::string(what) + ": " + (error ? error->message : "failed"));
    }
    return reply;
  }

  static constexpr std::chrono::milliseconds kLimit{10'000};

 private:
  struct Answered {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };

  static void on_change(GstPromise*, gpointer data) {
    auto& answered = **static_cast<std::shared_ptr<Answered>*>(data);
    std::lock_guard lock(answered.mutex);
    answered.done = true;
    answered.changed.notify_all();
  }
  static void forget(gpointer data) {
    std::unique_ptr<std::shared_ptr<Answered>>(static_cast<std::shared_ptr<Answered>*>(data));
  }

  std::shared_ptr<Answered> answered_;
  GstPromisePtr promise_;
};

}  // namespace brelk::mediaroom
