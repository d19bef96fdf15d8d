/*
 * Turns a tray look into the picture, tooltip and menu that the shell shows. Each result is
 * computed afresh from the arguments, with no state kept between calls, so a caller can rebuild
 * them after a change. The look's language picks one of two constant word tables, and small
 * helpers build the menu rows.
 */
#include "app/states/tray_menu.h"

#include "platform/shell/asset_table.h"

namespace brelk::generated {
const shell::AssetTable& tray_images();
}

namespace brelk::app {
namespace {

using Kind = shell::TrayItem::Kind;

// Both tables below fill this by position, so a new field needs its text at the same place in each
// of them.
struct Words {
  const char* open;
  const char* mute;
  const char* unmute;
  const char* stop_one_share;
  const char* stop_shares;  // followed by " (<count>)"
  const char* hang_up;
  const char* dnd;
  const char* autostart;
  const char* quit;
  const char* tooltip_voice;
  const char* tooltip_voice_muted;
};

constexpr Words kEnglish{"Open Brelk",
                         "Mute",
                         "Unmute",
                         "Stop sharing your screen",
                         "Stop sharing screens",
                         "Leave voice",
                         "Do not disturb",
                         "Start with the system",
                         "Quit Brelk",
                         "Brelk — in voice",
                         "Brelk — in voice, mic off"};

constexpr Words kRussian{"Открыть Brelk",
                         "Выключить микрофон",
                         "Включить микрофон",
                         "Остановить показ экрана",
                         "Остановить показ экранов",
                         "Отключиться от голосового",
                         "Не беспокоить",
                         "Запускать вместе с системой",
                         "Выйти из Brelk",
                         "Brelk — в голосовом",
                         "Brelk — в голосовом, микрофон выключен"};

// A language that speaks_russian does not accept falls back to English.
const Words& words_for(const state::TrayLook& look) {
  return state::speaks_russian(look.lang) ? kRussian : kEnglish;
}

// The last two values are the checked and enabled flags; rows built by these helpers are always
// enabled.
shell::TrayItem item(std::string id, std::string label) {
  return shell::TrayItem{std::move(id), std::move(label), Kind::normal, false, true};
}

shell::TrayItem check(std::string id, std::string label, bool checked) {
  return shell::TrayItem{std::move(id), std::move(label), Kind::check, checked, true};
}

shell::TrayItem separator() {
  return shell::TrayItem{"", "", Kind::separator, false, true};
}

}  // namespace

TrayPicture tray_picture(const state::TrayLook& look) {
  // Outside voice the microphone flag is ignored, so a muted look without voice is still idle or
  // unread.
  if (!look.in_voice) {
    return look.unread ? TrayPicture::unread : TrayPicture::idle;
  }
  // Tested before the unread flag, so a look that is both muted and unread gives voice_muted.
  if (look.mic_muted) {
    return TrayPicture::voice_muted;
  }
  return look.unread ? TrayPicture::voice_unread : TrayPicture::voice;
}

std::vector<std::uint8_t> tray_picture_png(TrayPicture picture) {
  // Indexed by the enum's value, so the order must follow TrayPicture: voice_unread is 3 and picks
  // "/voice-unread.png". A new picture needs its key at the matching place.
  static constexpr std::string_view kKeys[] = {"/idle.png",         "/unread.png",      "/voice.png",
                                               "/voice-unread.png", "/voice-muted.png", "/badge.png"};
  auto bytes = generated::tray_images().lookup(kKeys[static_cast<int>(picture)]);
  if (!bytes) {
    return {};
  }
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::string tray_tooltip(const state::TrayLook& look) {
  // The plain name is the same in both languages, so no word table is needed yet.
  if (!look.in_voice) {
    return "Brelk";
  }
  const Words& words = words_for(look);
  return look.mic_muted ? words.tooltip_voice_muted : words.tooltip_voice;
}

std::vector<shell::TrayItem> build_tray_menu(const state::TrayLook& look, bool autostart_exists) {
  const Words& words = words_for(look);
  std::vector<shell::TrayItem> menu;
  menu.push_back(item("open", words.open));
  menu.push_back(separator());
  // Share rows depend on voice too: a share count of 2 outside voice adds nothing.
  if (look.in_voice) {
    menu.push_back(item("mute", look.mic_muted ? words.unmute : words.mute));
    // A count of 0 adds no row, 1 gives the singular text and 3 gives "Stop sharing screens (3)".
    // Both forms use the same id, so a click handler sees one action.
    if (look.share_count == 1) {
      menu.push_back(item("stopshare", words.stop_one_share));
    } else if (look.share_count > 1) {
      menu.push_back(
          item("stopshare", std::string(words.stop_shares) + " (" + std::to_string(look.share_count) + ")"));
    }
    menu.push_back(item("hangup", words.hang_up));
    menu.push_back(separator());
  }
  menu.push_back(check("dnd", words.dnd, look.dnd));
  // The autostart state is not part of the look, so the caller passes it in.
  menu.push_back(check("autostart", words.autostart, autostart_exists));
  menu.push_back(separator());
  menu.push_back(item("quit", words.quit));
  return menu;
}

}  // namespace brelk::app
