#include "platform/audio/thread_setup.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brelk::audio {

namespace {

// Low in the real-time range: above ordinary threads, below the sound server's own.
constexpr int kRealtimePriority = 5;
// What desktop sound servers give their threads when real-time scheduling is refused.
constexpr int kRaisedNice = -11;

}  // namespace

RealtimeResult request_realtime_for_current_thread() {
  sched_param param{};
  param.sched_priority = kRealtimePriority;
  // Children of this thread must not inherit real-time scheduling.
  int rt_error = pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
  if (rt_error == 0) {
    return {RealtimeOutcome::realtime, "real-time FIFO scheduling, priority 5"};
  }
  std::string why = std::strerror(rt_error);
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRaisedNice) == 0) {
    return {RealtimeOutcome::raised_priority, "real-time scheduling refused (" + why + "); nice -11 instead"};
  }
  std::string nice_why = std::strerror(errno);
  return {RealtimeOutcome::unavailable,
          "real-time scheduling refused (" + why + "), raised priority refused (" + nice_why + ")"};
}

}  // namespace brelk::audio
