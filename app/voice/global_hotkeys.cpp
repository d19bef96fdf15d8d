#include "app/voice/global_hotkeys.h"

#include <array>

#include "app/voice/voice_controls.h"
#include "base/log/log.h"
#include "base/records/voice_events.h"
#include "core/state/share_shortcut.h"
#include "core/state/tray_look.h"

namespace brelk::app {

namespace {

constexpr std::string_view kLogTarget = "brelk::voice";
constexpr std::array<std::string_view, 5> kActions = {"mute", "deafen", "stopShare", "camera", "disconnect"};

// The action's own copy of the dependencies: it may wake, aborted, after the shortcuts' owner went.
rt::Task<void> run_action(VoiceDeps deps, std::string name) {
  if (name == "mute") {
    co_await set_mic_muted(deps, std::nullopt);
  } else if (name == "deafen") {
    co_await set_deafened(deps, std::nullopt);
  } else if (name == "disconnect") {
    auto left = co_await leave_voice_from_app(deps);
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

rt::Task<Result<std::optional<std::string>>> GlobalHotkeys::apply(nlohmann::json keys) {
  if (!keys.is_object()) {
    co_return fail("shortcuts: expected an object");
  }
  std::vector<std::pair<std::string, input::Hotkey>> wanted;
  std::vector<std::string> unknown;
  for (std::string_view action : kActions) {
    auto found = keys.find(action);
    if (found == keys.end() || found->is_null() ||
        (found->is_string() && found->get<std::string>().empty())) {
      continue;
    }
    if (!found->is_string()) {
      co_return fail("shortcuts: " + std::string(action) + " must be a text");
    }
    auto hotkey = input::parse_hotkey(found->get<std::string>());
    if (!hotkey) {
      unknown.push_back(found->get<std::string>());
    } else {
      wanted.emplace_back(action, *hotkey);
    }
  }
  bool russian = false;
  {
    auto state = co_await deps_.brelk->lock();
    russian = state::speaks_russian(state->prefs.lang);
  }
  std::lock_guard lock(mutex_);
  grab_.reset();  // the old shortcuts go before the new ones are taken
  if (wanted.empty() && unknown.empty()) {
    co_return std::optional<std::string>();
  }
  std::vector<std::string> notes;
  if (!wanted.empty()) {
    auto grab = start_(wanted, [this](const std::string& name) { act(name); });
    if (!grab) {
      co_return fail(grab.error().chain_text());
    }
    for (const auto& refused : grab->refused) {
      const std::string combo = keys[refused].get<std::string>();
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
    text += (text.empty() ? "" : "; ") + note;
  }
  co_return text;
}

void GlobalHotkeys::act(const std::string& name) {
  tasks_.spawn(executor_, run_action(deps_, name), "shortcut " + name);
}

}  // namespace brelk::app
