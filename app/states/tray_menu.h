#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/tray_look.h"
#include "platform/shell/app_handle.h"

// The tray's pictures, tooltip and menu for a look; the shell only renders them.
namespace brelk::app {

// The embedded pictures: the icon in its five looks and the taskbar badge.
enum class TrayPicture { idle, unread, voice, voice_unread, voice_muted, badge };

// Outside voice the unread mark; in voice with the microphone muted the no-entry mark alone; in voice
// otherwise the green mark with the unread mark.
TrayPicture tray_picture(const state::TrayLook& look);

// The PNG bytes of a picture (empty if the embedded table lacks it).
std::vector<std::uint8_t> tray_picture_png(TrayPicture picture);

std::string tray_tooltip(const state::TrayLook& look);

// open, separator, [mute, stopshare, hangup, separator]* in voice, dnd, autostart, separator, quit.
std::vector<shell::TrayItem> build_tray_menu(const state::TrayLook& look, bool autostart_exists);

}  // namespace brelk::app
