#pragma once

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

#include "base/error/error.h"
#include "platform/audio/thread_setup.h"

namespace brelk::audio::pulse {

// One connection to the sound server with its own event thread (a threaded main loop). Every stream gets
// its own connection, so a slow callback of one stream never holds up another, and the loss of one
// device ends only the streams on it.
class Loop {
 public:
  struct Options {
    std::string client_name = "Zorv Brelk";
    std::string thread_name;  // full name; the kernel keeps 15 bytes
    bool realtime = false;    // ask for real-time scheduling of the thread
  };

  static Result<std::unique_ptr<Loop>> connect(const Options& options);
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Ends the event thread (not from inside it); no callback runs afterwards. Owners call this before
  // letting go of the loop, so callbacks never see the owner half torn down.
  void stop();

  pa_threaded_mainloop* mainloop() const { return mainloop_; }
  pa_context* context() const { return context_; }
  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop_); }
  const RealtimeResult& realtime() const { return realtime_; }

  // Holds the loop's lock (not from the loop's own thread).
  class Lock {
   public:
    explicit Lock(const Loop& loop) : mainloop_(loop.mainloop_) { pa_threaded_mainloop_lock(mainloop_); }
    ~Lock() { pa_threaded_mainloop_unlock(mainloop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* mainloop_;
  };

  // With the lock held: waits until `op` is done or the connection is gone, then unrefs it.
  // False when the connection failed meanwhile.
  bool wait(pa_operation* op) const;
  // A completion callback for operations that only report success; its user data is the loop.
  static void on_success(pa_context*, int, void* loop) { static_cast<Loop*>(loop)->signal(); }
  void* self() const { return const_cast<Loop*>(this); }

  // Wakes whoever waits in wait() or wait_signal().
  void signal() const { pa_threaded_mainloop_signal(mainloop_, 0); }
  void wait_signal() const { pa_threaded_mainloop_wait(mainloop_); }
  bool context_alive() const;
  std::string last_error() const;

  bool in_loop_thread() const { return pa_threaded_mainloop_in_thread(mainloop_) != 0; }

 private:
  Loop() = default;

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  RealtimeResult realtime_;
  bool stopped_ = false;
};

// The lowercase server error text for an error number.
std::string error_text(int error);

}  // namespace brelk::audio::pulse
