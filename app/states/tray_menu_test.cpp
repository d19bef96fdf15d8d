/*
 * Checks the tray menu, picture and tooltip against tables of looks, and the embedded pictures
 * against their expected sizes. Menus are first flattened to text rows, so one comparison covers
 * the order, ids, labels and check marks together. The texts are spelled out in full here, so a
 * change of wording in either language must be made in both places.
 */
#include "app/states/tray_menu.h"

#include <gtest/gtest.h>

namespace brelk::app {
namespace {

using state::TrayLook;

// The menu as "id:label" rows ("-" for a separator, "[x]"/"[ ]" before a check item's label).
std::vector<std::string> rows(const std::vector<shell::TrayItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) {
    // Checked here because the text rows do not show the flag; a disabled row would otherwise pass
    // unnoticed.
    EXPECT_TRUE(item.enabled);
    switch (item.kind) {
      case shell::TrayItem::Kind::separator:
        out.emplace_back("-");
        break;
      case shell::TrayItem::Kind::check:
        // A checked "dnd" row reads "dnd:[x] Do not disturb", so a lost check mark shows up as a
        // text difference.
        out.push_back(item.id + ":" + (item.checked ? "[x] " : "[ ] ") + item.label);
        break;
      case shell::TrayItem::Kind::normal:
        out.push_back(item.id + ":" + item.label);
        break;
    }
  }
  return out;
}

// Covers both languages, share counts of 0, 1, 2 and 3, and looks in and out of voice. The last
// case also shows that "RU" in capitals gets the English words, unlike "ru".
TEST(TrayMenu, PerState) {
  struct Case {
    const char* name;
    TrayLook look;
    bool autostart;
    std::vector<std::string> expected;
  };
  // Fields left out of a look keep their defaults, so each case names just what matters to it.
  // Designated initializers must follow the order in which TrayLook declares its fields.
  const std::vector<Case> cases = {
      {"signed out, English",
       TrayLook{.lang = "en"},
       false,
       {"open:Open Brelk", "-", "dnd:[ ] Do not disturb", "autostart:[ ] Start with the system", "-",
        "quit:Quit Brelk"}},
      {"do not disturb, autostart, unknown language is English",
       TrayLook{.unread = true, .dnd = true, .lang = "de"},
       true,
       {"open:Open Brelk", "-", "dnd:[x] Do not disturb", "autostart:[x] Start with the system", "-",
        "quit:Quit Brelk"}},
      {"in voice, microphone on, no share",
       TrayLook{.in_voice = true, .lang = "en"},
       false,
       {"open:Open Brelk", "-", "mute:Mute", "hangup:Leave voice", "-", "dnd:[ ] Do not disturb",
        "autostart:[ ] Start with the system", "-", "quit:Quit Brelk"}},
      {"in voice, muted, one share",
       TrayLook{.in_voice = true, .mic_muted = true, .lang = "en", .share_count = 1},
       false,
       {"open:Open Brelk", "-", "mute:Unmute", "stopshare:Stop sharing your screen", "hangup:Leave voice",
        "-", "dnd:[ ] Do not disturb", "autostart:[ ] Start with the system", "-", "quit:Quit Brelk"}},
      {"in voice, three shares",
       TrayLook{.in_voice = true, .lang = "en", .share_count = 3},
       false,
       {"open:Open Brelk", "-", "mute:Mute", "stopshare:Stop sharing screens (3)", "hangup:Leave voice", "-",
        "dnd:[ ] Do not disturb", "autostart:[ ] Start with the system", "-", "quit:Quit Brelk"}},
      {"Russian, in voice, two shares",
       TrayLook{.in_voice = true, .lang = "ru", .share_count = 2},
       true,
       {"open:Открыть Brelk", "-", "mute:Выключить микрофон", "stopshare:Остановить показ экранов (2)",
        "hangup:Отключиться от голосового", "-", "dnd:[ ] Не беспокоить",
        "autostart:[x] Запускать вместе с системой", "-", "quit:Выйти из Brelk"}},
      {"Russian, muted, one share",
       TrayLook{.in_voice = true, .mic_muted = true, .dnd = true, .lang = "ru", .share_count = 1},
       false,
       {"open:Открыть Brelk", "-", "mute:Включить микрофон", "stopshare:Остановить показ экрана",
        "hangup:Отключиться от голосового", "-", "dnd:[x] Не беспокоить",
        "autostart:[ ] Запускать вместе с системой", "-", "quit:Выйти из Brelk"}},
      {"shares outside voice are not offered",
       TrayLook{.lang = "RU", .share_count = 2},
       false,
       {"open:Open Brelk", "-", "dnd:[ ] Do not disturb", "autostart:[ ] Start with the system", "-",
        "quit:Quit Brelk"}},
  };
  for (const auto& c : cases) {
    // The case name is printed on a mismatch, since the loop gives the same source line for all of
    // them.
    EXPECT_EQ(rows(build_tray_menu(c.look, c.autostart)), c.expected) << c.name;
  }
}

// The two functions are checked on the same looks because they differ in what they react to:
// unread changes the picture but not the tooltip. The muted look with unread set expects the muted
// picture, and the muted look outside voice expects idle.
TEST(TrayMenu, PictureAndTooltipPerState) {
  struct Case {
    TrayLook look;
    TrayPicture picture;
    const char* tooltip;
  };
  // Case is written out for each element because a loop over bare braces could not deduce the
  // type.
  for (const auto& c : {
           Case{TrayLook{.lang = "en"}, TrayPicture::idle, "Brelk"},
           Case{TrayLook{.unread = true, .lang = "ru"}, TrayPicture::unread, "Brelk"},
           Case{TrayLook{.in_voice = true, .lang = "en"}, TrayPicture::voice, "Brelk — in voice"},
           Case{TrayLook{.unread = true, .in_voice = true, .lang = "ru"}, TrayPicture::voice_unread,
                "Brelk — в голосовом"},
           Case{TrayLook{.unread = true, .in_voice = true, .mic_muted = true, .lang = "en"},
                TrayPicture::voice_muted, "Brelk — in voice, mic off"},
           Case{TrayLook{.in_voice = true, .mic_muted = true, .lang = "ru"}, TrayPicture::voice_muted,
                "Brelk — в голосовом, микрофон выключен"},
           Case{TrayLook{.mic_muted = true, .lang = "en"}, TrayPicture::idle, "Brelk"},
       }) {
    EXPECT_EQ(tray_picture(c.look), c.picture) << state::tray_signature(c.look);
    EXPECT_EQ(tray_tooltip(c.look), c.tooltip) << state::tray_signature(c.look);
  }
}

// Goes through all six enum values, so a key that is missing from the table or misplaced between
// the badge and an icon fails here.
TEST(TrayMenu, PicturesAreEmbeddedPngsOfTheirSize) {
  for (auto picture : {TrayPicture::idle, TrayPicture::unread, TrayPicture::voice, TrayPicture::voice_unread,
                       TrayPicture::voice_muted, TrayPicture::badge}) {
    auto png = tray_picture_png(picture);
    // Must stop the test on failure, as the reads below reach byte 23 and an absent picture comes
    // back empty.
    ASSERT_GT(png.size(), 24u);
    // A PNG signature has its letters in bytes 1 to 3, after one non-text byte.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // PNG stores numbers with the highest byte first: 0, 0, 0, 64 reads as 64.
    auto be32 = [&](std::size_t at) {
      return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    };
    // The header chunk holds the width at byte 16 and the height at byte 20; the badge is 32
    // pixels square and the tray icons 64.
    int side = picture == TrayPicture::badge ? 32 : 64;
    EXPECT_EQ(be32(16), side);
    EXPECT_EQ(be32(20), side);
  }
}

}  // namespace
}  // namespace brelk::app
