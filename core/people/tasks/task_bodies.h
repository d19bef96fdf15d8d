#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "core/friends/direct_rooms.h"
#include "core/people/people_state.h"
#include "core/servers/reported_deletions.h"
#include "core/session/people_handlers.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

// The bodies of the people tasks of one session.
namespace brelk::people {

inline constexpr std::chrono::milliseconds kRingCycle{200};
inline constexpr std::chrono::milliseconds kIncomingRingEvery{2600};
inline constexpr std::chrono::milliseconds kOutgoingRingEvery{4000};
inline constexpr std::chrono::milliseconds kCallWatchCycle{1000};
inline constexpr std::chrono::milliseconds kCueCheckDelay{1900};
inline constexpr std::uint64_t kUnansweredCallMs = 45'000;
inline constexpr std::uint64_t kDmRefreshEveryMs = 3'000;
inline constexpr std::chrono::milliseconds kDmRefreshDelay{800};
inline constexpr std::chrono::milliseconds kUpkeepDelay{3000};
inline constexpr int kAloneTicksToEnd = 3;

enum class CallTone : std::uint8_t { Ringback, Ringtone, Answered, Declined, NoAnswer, Ended };
std::string_view call_tone_name(CallTone tone);

// The call sounds on the audio engine's shared output.
class CallSounds {
 public:
  virtual ~CallSounds() = default;
  // One use of the output device, opened on a blocking worker.
  virtual rt::Task<Result<void>> acquire_output() = 0;
  virtual rt::Task<void> release_output() = 0;
  // At the ring volume; nothing while no output is open.
  virtual void play(CallTone tone) = 0;
  // The engine's running count of output frames, for the diagnostic lines.
  virtual std::uint64_t frames_out() const = 0;
};

// What the watcher asks of a call's media beyond the state's voice handle.
class CallMedia {
 public:
  virtual ~CallMedia() = default;
  // Subscribes to (or drops) every audio track of one remote participant at the media server. A track
  // subscription, not the switch deafen uses: a deafened user stays deaf.
  virtual void set_participant_subscribed(state::VoiceSessionHandle& voice, const std::string& identity,
                                          bool subscribed) = 0;
};

// A moderator's move of the user to another voice room.
class VoiceMoves {
 public:
  virtual ~VoiceMoves() = default;
  // Joins the voice room `to` as the user's own join does, muted while push-to-transmit is on and with its
  // key kept; the join's error otherwise.
  virtual rt::Task<Result<void>> move_to(std::string to) = 0;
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
  state::ShellOutlet& shell;    // notices, desktop notifications, the tray
  CallSounds& sounds;
  OwnPresence& presence;
  rt::Clock& clock;
  state::VoiceLink& voice;  // the leave of a voice session taken out of the state
  CallMedia& media;
  VoiceMoves& moves;
  friends::DirectRooms& direct;
  // Rooms whose deletion the user was told of or made on this device: the server commands add theirs.
  servers::ReportedDeletions& deletions;
  // One "brelk: ..." line on standard error.
  std::function<void(std::string_view)> diagnostic_line;
};

// Handles the people events in arrival order until the channel is closed and empty. Spawns the delayed
// direct-message refresh and the call cues among `tasks` while that session lasts.
rt::Task<void> run_people_events(PeopleTaskDeps deps, state::Brelk brelk,
                                 rt::UnboundedReceiver<session::PeopleEvent> events,
                                 std::weak_ptr<state::SessionTasks> tasks);
// Every second: ends an unanswered call after 45 s, notices an answer and a partner who left, and follows
// the moderators' voice mute of the user. Ends in the first cycle without a signed-in client.
rt::Task<void> run_call_watch(PeopleTaskDeps deps, state::Brelk brelk);
// Plays the ring while a call rings. Ends in the first cycle without a signed-in client.
rt::Task<void> run_ring_loop(PeopleTaskDeps deps, state::Brelk brelk);
// Once, 3 s after the session starts: the homeserver reports presence when the own presence is anything
// but "offline"; deleted rooms are left, abandoned friend rooms given up, and the direct and group rooms'
// levels let every member pin.
rt::Task<void> run_startup_upkeep(PeopleTaskDeps deps, state::Brelk brelk,
                                  std::shared_ptr<matrix::Client> client);

// The user sits alone in the voice room `room`: one cue, then, still alone 1.9 s later, out of the room.
rt::Task<void> ring_while_alone(PeopleTaskDeps deps, state::Brelk brelk, std::string room, CallTone tone);

}  // namespace brelk::people
