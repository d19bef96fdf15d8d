#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/chat/env.h"

namespace brelk::chat {

// Russian only for exactly "ru"; English for every other value.
bool russian(const state::AppState& state);
// The text of the preference language.
std::string_view localized(const state::AppState& state, std::string_view english,
                           std::string_view russian_text);

// One desktop notification; a room travels as the extra entry `room` and comes back on a click.
void show_desktop_notification(const Env& env, const std::string& title, const std::string& body,
                               const std::optional<std::string>& room);

// A click on a notification: remembers the room for the UI, brings the main window to the front and
// asks the UI to open the room.
rt::Task<void> open_room_from_notification(EnvPtr env, std::optional<std::string> room);

// The room a click asked for and the UI has not taken yet, taken once (lock held).
std::optional<std::string> take_open_room(state::AppState& state);

// The room named by a notification's extra data, when it is a string.
std::optional<std::string> notification_room(const nlohmann::json& extra);
// The diagnostic line of a click; it never names the room itself.
std::string notification_click_line(const std::optional<std::string>& room);

}  // namespace brelk::chat
