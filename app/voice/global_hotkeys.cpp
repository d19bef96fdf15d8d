/*
 * Turns the page's shortcut settings into grabbed system keys and runs the matching voice action
 * on a press. apply parses the combos, drops the old grab, takes a new one and gathers a note
 * about whatever does not work. The grab's callback goes to act, which spawns run_action as a
 * task, so the press itself does not wait for the action.
 */
#include "app/voice/global_hotkeys.h"

#include <algorithm>
#include <array>

#include "app/voice/voice_controls.h"
#include "base/log/log.h"
#include "base/records/voice_events.h"
#include "core/state/share_shortcut.h"
#include "core/state/tray_look.h"

namespace brelk::app {

namespace {

constexpr std::string_view kLogTarget = "brelk::voice";
// Each shortcut with the name of its action, in the order they are taken.
std::array<std::pair<std::string_view, std::string>, 5> shortcuts_of(records::Hotkeys keys) {
  // The names here are matched again in run_action and come back from the grab as the refused
  // ones, so the three places must agree.
  return {{{"mute", std::move(keys.mute)},
           {"deafen", std::move(keys.deafen)},
           {"stopShare", std::move(keys.stop_share)},
           {"camera", std::move(keys.camera)},
           {"disconnect", std::move(keys.disconnect)}}};
}

// The action's own copy of the dependencies: it may wake, aborted, after the shortcuts' owner went. The
// exit outlives the shortcuts.
rt::Task<void> run_action(VoiceDeps deps, CallExit& exit, std::string name) {
  if (name == "mute") {
    // No value is given, so a press flips the switch, where the page's command names the state it
    // wants.
    co_await set_mic_muted(deps, std::nullopt);
  } else if (name == "deafen") {
    co_await set_deafened(deps, std::nullopt);
  } else if (name == "disconnect") {
    auto left = co_await exit.leave_current_call();
    if (!left) {
      LOG_WARN("shortcut disconnect: {}", left.error().chain_text());
    }
  } else if (name == "stopShare") {
    co_await state::stop_screen_share_shortcut(deps.brelk, deps.publisher, deps.diagnostic_line);
  } else if (name == "camera") {
    // The page decides: off when on, else on at once without the preview prompt.
    records::emit_event<records::HotkeyEvent>(deps.shell, {.action = records::PageHotkey::camera});
  }
}

}  // namespace

rt::Task<Result<std::optional<std::string>>> GlobalHotkeys::apply(records::Hotkeys keys) {
  const auto shortcuts = shortcuts_of(std::move(keys));
  std::vector<std::pair<std::string, input::Hotkey>> wanted;
  std::vector<std::string> unknown;
  for (const auto& [action, combo] : shortcuts) {
    if (combo.empty()) {
      continue;
    }
    auto hotkey = input::parse_hotkey(combo);
    if (!hotkey) {
      // A combo that cannot be parsed does not fail the call; the others are still taken and this
      // one ends up in the note.
      unknown.push_back(combo);
    } else {
      wanted.emplace_back(action, *hotkey);
    }
  }
  bool russian = false;
  {
    // The language is read in a block of its own, so the state lock is gone before mutex_ is
    // taken.
    auto state = co_await deps_.brelk->lock();
    russian = state::speaks_russian(state->prefs.lang);
  }
  // Nothing below suspends, so this plain mutex is not held across a co_await.
  std::lock_guard lock(mutex_);
  grab_.reset();  // the old shortcuts go before the new ones are taken
  if (wanted.empty() && unknown.empty()) {
    co_return std::optional<std::string>();
  }
  std::vector<std::string> notes;
  if (!wanted.empty()) {
    auto grab = start_(wanted, [this](const std::string& name) { act(name); });
    if (!grab) {
      // The old grab is already gone here, so after this failure no shortcut is active.
      co_return fail(grab.error().chain_text());
    }
    for (const auto& refused : grab->refused) {
      // The grab reports refusals by action name; the user knows the combo, so it is looked up
      // again.
      const auto named = std::ranges::find(shortcuts, refused, [](const auto& entry) { return entry.first; });
      const std::string& combo = named->second;
      notes.push_back(russian ? "«" + combo + "» занято другой программой"
                              : "“" + combo + "” is taken by another program");
    }
    grab_ = std::move(*grab);
  }
  for (const auto& combo : unknown) {
    notes.push_back(russian ? "«" + combo + "»: такой клавиши нет" : "“" + combo + "”: no such key");
  }
  if (notes.empty()) {
    co_return std::optional<std::string>();
  }
  std::string text;
  for (const auto& note : notes) {
    // Two notes a and b become "a; b".
    text += (text.empty() ? "" : "; ") + note;
  }
  co_return text;
}

void GlobalHotkeys::act(const std::string& name) {
  tasks_.spawn(executor_, run_action(deps_, exit_, name), "shortcut " + name);
}

}  // namespace brelk::app
