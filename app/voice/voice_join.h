#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/voice/voice_watch.h"
#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "core/state/session_hooks.h"
#include "core/voice/join.h"

namespace brelk::app {

// What joining and leaving voice need from the program.
struct VoiceDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  state::ShellOutlet& shell;
  // The call's services for the signed-in client.
  std::function<voice::CallServices(std::shared_ptr<matrix::Client>)> services;
  // The environment (BRELK_AUDIO, BRELK_MIC, BRELK_SPEAKER); none for an unset variable.
  std::function<std::optional<std::string>(const char*)> env;
  // A UI tone of the audio engine (0 mic off, 1 mic on, 2 deafen, 3 undeafen).
  std::function<void(std::uint8_t)> tone;
  // One "brelk: ..." line on standard error.
  std::function<void(std::string_view)> diagnostic_line;
  rt::Clock& clock;
  // Follows each joined call while it is the state's.
  CallWatch& watch;
  // The media-room client's settings beyond what the join sets itself.
  mediaroom::RoomOptions room_options{};
};

// A room id named by the page: every leading "voice:" removed, then checked as a Matrix room id.
Result<std::string> room_id_from_voice_key(std::string_view key);

// The audio the session is built with: BRELK_AUDIO, and for "adm" BRELK_MIC / BRELK_SPEAKER over the
// page's device names.
voice::AudioChoice voice_audio_mode(const VoiceDeps& deps, const std::optional<std::string>& mic,
                                    const std::optional<std::string>& speaker);

struct VoiceJoin {
  std::string room_id;
  std::optional<std::string> mic{};
  std::optional<std::string> speaker{};
  // Push-to-transmit: the microphone starts closed for the key, the user's own mute untouched.
  bool start_muted = false;
};

// Enters a voice room, leaving the current one first. Fails with the error's text for the page, or
// "cancelled" when a newer join or a leave replaced this one.
rt::Task<Result<void>> join_voice_from_app(const VoiceDeps& deps, VoiceJoin join);

// Leaves the current call: the state is out of voice at once and the page hears so even when the leave
// cannot reach the server. Fails with the leave's error text.
rt::Task<Result<void>> leave_voice_from_app(const VoiceDeps& deps);
// Its two halves, for a leave with a step between them. Under the state lock: a newer join generation,
// no room and no pending one, the session taken out and the tray redrawn; answers the session.
std::shared_ptr<state::VoiceSessionHandle> take_voice_out(const VoiceDeps& deps, state::AppState& state);
// Without the lock: ends the session taken out and pushes the update; fails with the leave's error text.
rt::Task<Result<void>> end_taken_call(const VoiceDeps& deps,
                                      std::shared_ptr<state::VoiceSessionHandle> handle);

// The state out of voice (lock held): no room, no connection figures, no shares, not alone.
void clear_voice_state(state::AppState& state);

// Hands the stored per-user volumes to every known device of those users in the current call (lock
// held); users without a stored choice keep theirs.
void apply_user_volumes(state::AppState& state);

}  // namespace brelk::app
