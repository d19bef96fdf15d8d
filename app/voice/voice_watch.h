#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/notice.h"
#include "base/runtime/broadcast.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/audio/blocking.h"
#include "core/snapshot/publish.h"
#include "core/state/session_hooks.h"
#include "core/voice/voice_event.h"
#include "core/voice/voice_watch_rules.h"

namespace brelk::app {

// A call just joined, with its events subscribed before anything else could miss one.
struct WatchedCall {
  std::shared_ptr<state::VoiceSessionHandle> call;
  rt::BroadcastReceiver<voice::VoiceEvent> events;
  std::string sfu{};
  std::optional<std::string> fallback_from{};
  // Device problems the join met.
  std::vector<records::Notice> join_notices{};
};

// What a successful join starts: the watchers of the call it put into the state.
class CallWatch {
 public:
  virtual ~CallWatch() = default;
  virtual void start(WatchedCall watched) = 0;
};

struct VoiceWatchDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  state::ShellOutlet& shell;
  snapshot::AudioView& audio;
  // The audio devices by name; none when they cannot be listed. May wait on the sound server.
  std::function<std::optional<voice::DeviceNames>()> device_names;
  audio_engine::Blocking& blocking;
  // The environment (BRELK_ALONE_TEST_SECS); none for an unset variable.
  std::function<std::optional<std::string>(const char*)> env;
  // One "brelk: ..." line on standard error.
  std::function<void(std::string_view)> diagnostic_line;
  rt::Clock& clock;
  rt::Executor executor;
};

// While a call is the state's, three watchers follow it and end when it leaves the state:
// - every 400 ms the voice screen's facts, pushed to the page only when they changed; the call's
//   statistics every 2 s; and the leave after the user was alone for the chosen minutes;
// - the call's events: reconnection, quality, a moderator's mute, soundboard sounds, the call's end;
// - every 4 s the audio devices, telling the user which one went away and where the sound goes now.
class VoiceWatch final : public CallWatch {
 public:
  explicit VoiceWatch(VoiceWatchDeps deps) : deps_(std::move(deps)) {}

  void start(WatchedCall watched) override;

  // Ends the watchers and waits until none of them runs: an aborted watcher still wakes on its
  // executor, so an owner whose executor outlives it stops them before its dependencies go.
  rt::Task<void> stop();

 private:
  VoiceWatchDeps deps_;
  rt::TaskSet tasks_;  // ended before the dependencies they use
};

}  // namespace brelk::app
