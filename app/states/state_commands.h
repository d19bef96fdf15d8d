#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/states/main_window.h"
#include "base/own/shared.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

struct StateCommandDeps {
  state::Brelk brelk;
  // Where a changed "who can invite me" takes effect for the signed-in account.
  state::PeopleLink& people;
  Shared<JoinLinkSlot> join_links;
  // The process-wide ring volume, at most 100.
  std::function<void(std::uint32_t)> set_ring_volume;
  // Whether UI tones and chimes may play: voice sounds on and do-not-disturb off.
  std::function<void(bool)> set_voice_sounds;
};

// `brelk_core_prefs`, `brelk_get_notify_prefs` (the core preferences) and `brelk_take_join_link`.
Result<void> bind_state_commands(commands::CommandTable& table, StateCommandDeps deps);

// Applies a partial update of the preferences to both copies it concerns (lock held) and redraws the
// tray; a changed invite policy is recorded at once for the signed-in account; `lang` changes only to "ru" or
// "en", the ring volume is handed on capped at 100, and whether tones may play after the update.
void apply_prefs_patch(state::AppState& state, const records::PrefsPatch& patch, state::PeopleLink& people,
                       const std::function<void(std::uint32_t)>& set_ring_volume,
                       const std::function<void(bool)>& set_voice_sounds);

}  // namespace brelk::app
