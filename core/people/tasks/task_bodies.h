#pragma once

#include <chrono>
#include <memory>

#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "core/people/people_state.h"
#include "core/session/people_handlers.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

// The bodies of the people tasks of one session.
namespace brelk::people {

inline constexpr std::chrono::milliseconds kRingCycle{200};
inline constexpr std::chrono::milliseconds kIncomingRingEvery{2600};
inline constexpr std::chrono::milliseconds kOutgoingRingEvery{4000};
inline constexpr std::chrono::milliseconds kCallWatchCycle{1000};
inline constexpr std::uint64_t kUnansweredCallMs = 45'000;
inline constexpr std::uint64_t kDmRefreshEveryMs = 3'000;
inline constexpr std::chrono::milliseconds kDmRefreshDelay{800};
inline constexpr std::chrono::milliseconds kPresenceProbeDelay{3000};

// The call sounds: the tone of a call that rings here, and the one a caller hears while waiting.
class RingTones {
 public:
  virtual ~RingTones() = default;
  virtual void play_ring(bool incoming) = 0;
  virtual void stop_ring() = 0;
};

// The signed-in user's own presence as the homeserver tells it ("online", "offline", ...).
class OwnPresence {
 public:
  virtual ~OwnPresence() = default;
  virtual rt::Task<Result<std::string>> own_presence(std::shared_ptr<matrix::Client> client) = 0;
};

// What the tasks use of the program; each outlives the tasks.
struct PeopleTaskDeps {
  PeopleShared& people;
  state::Publisher& publisher;  // `request` is the coalesced UI refresh
  state::ShellOutlet& shell;    // notices
  RingTones& ring;
  OwnPresence& presence;
  rt::Clock& clock;
};

// Handles the people events in arrival order until the channel is closed and empty. Spawns the delayed
// direct-message refresh among `tasks` while that session lasts.
rt::Task<void> run_people_events(PeopleTaskDeps deps, state::Brelk brelk,
                                 rt::UnboundedReceiver<session::PeopleEvent> events,
                                 std::weak_ptr<state::SessionTasks> tasks);
// Every second: ends an unanswered call after 45 s and follows the moderators' voice mute of the user.
// Ends in the first cycle without a signed-in client.
rt::Task<void> run_call_watch(PeopleTaskDeps deps, state::Brelk brelk);
// Plays the ring while a call rings. Ends in the first cycle without a signed-in client.
rt::Task<void> run_ring_loop(PeopleTaskDeps deps, state::Brelk brelk);
// After 3 s: the homeserver reports presence when the own presence is anything but "offline".
rt::Task<void> run_presence_probe(PeopleTaskDeps deps, std::shared_ptr<matrix::Client> client);

}  // namespace brelk::people
