/*
 * Opens a sound server connection served by its own event thread, and takes it down again.
 * Callbacks on that thread record a result and signal; the calling thread holds the lock, sleeps
 * in `wait_signal()` and re-checks its condition after each wake-up. Teardown stops the thread
 * first, then releases the context, then frees the main loop.
 */
#include "platform/audio/pulse/loop.h"

#include "base/runtime/thread_name.h"

namespace brelk::audio::pulse {

namespace {

// Lives on the stack of `connect()`, which therefore must not return before the event thread has
// set `done`.
struct ThreadSetup {
  Loop* loop;
  const Loop::Options* options;
  RealtimeResult* result;
  bool done = false;
};

}  // namespace

std::string error_text(int error) {
  const char* text = pa_strerror(error);
  return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

Result<std::unique_ptr<Loop>> Loop::connect(const Options& options) {
  std::unique_ptr<Loop> loop(new Loop());
  loop->mainloop_ = pa_threaded_mainloop_new();
  if (loop->mainloop_ == nullptr) {
    return fail("sound server: cannot create the event loop");
  }
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, options.client_name.c_str());
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.zorv.brelk");
  loop->context_ = pa_context_new_with_proplist(loop->api(), options.client_name.c_str(), props);
  pa_proplist_free(props);
  if (loop->context_ == nullptr) {
    return fail("sound server: cannot create the connection");
  }
  // Installed before connecting so that no state change goes unsignalled; the wait loop below
  // depends on these wake-ups.
  pa_context_set_state_callback(
      loop->context_, [](pa_context*, void* self) { static_cast<Loop*>(self)->signal(); }, loop.get());
  if (pa_context_connect(loop->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return fail("sound server: " + loop->last_error());
  }
  if (pa_threaded_mainloop_start(loop->mainloop_) < 0) {
    return fail("sound server: cannot start the event thread");
  }

  // Declared after `loop`, so an early return unlocks before `~Loop` runs; stopping the thread
  // with the lock held would deadlock.
  Lock lock(*loop);
  for (;;) {
    pa_context_state_t state = pa_context_get_state(loop->context_);
    if (state == PA_CONTEXT_READY) {
      break;
    }
    if (!PA_CONTEXT_IS_GOOD(state)) {
      return fail("sound server: " + loop->last_error());
    }
    loop->wait_signal();
  }

  // Name the event thread (and ask for its scheduling) from inside it.
  ThreadSetup setup{loop.get(), &options, &loop->realtime_};
  pa_mainloop_api_once(
      loop->api(),
      [](pa_mainloop_api*, void* data) {
        auto* s = static_cast<ThreadSetup*>(data);
        if (!s->options->thread_name.empty()) {
          rt::set_current_thread_name(s->options->thread_name);
        }
        if (s->options->realtime) {
          *s->result = request_realtime_for_current_thread();
        }
        s->done = true;
        s->loop->signal();
      },
      &setup);
  // State changes signal too, so a wake-up alone proves nothing; only `done` says that the name
  // and `realtime_` are set.
  while (!setup.done) {
    loop->wait_signal();
  }
  return loop;
}

void Loop::stop() {
  if (mainloop_ != nullptr && !stopped_) {
    stopped_ = true;
    pa_threaded_mainloop_stop(mainloop_);
  }
}

// Also runs for a half-built loop when `connect()` fails, hence the null checks. The state
// callback is cleared because disconnecting changes the state and would call it again.
Loop::~Loop() {
  stop();
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (mainloop_ != nullptr) {
    pa_threaded_mainloop_free(mainloop_);
  }
}

// Takes over the caller's reference to `op`, which must not be used afterwards. A null `op`,
// meaning the request could not be sent, and a cancelled one both give false.
bool Loop::wait(pa_operation* op) const {
  if (op == nullptr) {
    return false;
  }
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && context_alive()) {
    wait_signal();
  }
  bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done && context_alive();
}

bool Loop::context_alive() const {
  return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

std::string Loop::last_error() const {
  return error_text(pa_context_errno(context_));
}

}  // namespace brelk::audio::pulse
