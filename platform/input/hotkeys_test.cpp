/*
 * Tests the shortcut parser with a table of texts, then the listener on an X display. Of the
 * display tests, the first sends keys with xdotool and collects the names reported; the second
 * lets two listeners compete for one combination.
 */
#include "platform/input/hotkeys.h"

#include <gtest/gtest.h>

#include "platform/input/test_support.h"

namespace brelk::input {
namespace {

using namespace std::chrono_literals;

TEST(HotkeyNames, ModifiersAndOneKey) {
  // Letters are expected as their capital's character code; function keys count up from 0x70 for
  // F1, so F5 is 0x74 and F9 is 0x78.
  const std::pair<const char*, std::optional<Hotkey>> cases[] = {
      {"Ctrl+Shift+M", Hotkey{Hotkey::ctrl | Hotkey::shift, 'M'}},
      {" alt + f5 ", Hotkey{Hotkey::alt, 0x74}},
      {"F9", Hotkey{0, 0x78}},
      {"Super+Space", Hotkey{Hotkey::super, 0x20}},
      {"", std::nullopt},
      {"Ctrl+Shift", std::nullopt},
      {"Ctrl+M+N", std::nullopt},
      {"Ctrl+Mouse4", std::nullopt},
      {"Hyper+M", std::nullopt},
  };
  for (const auto& [text, hotkey] : cases) {
    EXPECT_EQ(parse_hotkey(text), hotkey) << text;
  }
}

using HotkeysOnDisplay = testing::OnDisplay;
using testing::xdotool;

TEST_F(HotkeysOnDisplay, EachShortcutIsNamedOncePerPressAndOnlyWithItsModifiers) {
  testing::Seen<std::string> presses;
  auto grab =
      start_hotkeys({{"mute", *parse_hotkey("Ctrl+Shift+M")}, {"deafen", *parse_hotkey("Ctrl+Shift+D")}},
                    presses.handler());
  ASSERT_TRUE(grab) << grab.error().chain_text();
  EXPECT_TRUE(grab->refused.empty());
  xdotool({"key", "m"});  // without its modifiers it is just a letter
  xdotool({"key", "ctrl+shift+d"});
  xdotool({"key", "ctrl+shift+m"});
  // The names come in the order of the presses, not of registration, and the bare "m" must have
  // added nothing before them.
  EXPECT_EQ(presses.wait_for(2), (std::vector<std::string>{"deafen", "mute"}));
}

TEST_F(HotkeysOnDisplay, AShortcutHeldElsewhereIsNamedAsRefused) {
  testing::Seen<std::string> first;
  testing::Seen<std::string> second;
  // Has to stay alive through the second call, since dropping its listener would free the
  // combination.
  auto holder = start_hotkeys({{"mute", *parse_hotkey("Ctrl+Alt+F7")}}, first.handler());
  ASSERT_TRUE(holder);
  auto late = start_hotkeys(
      {{"mute", *parse_hotkey("Ctrl+Alt+F7")}, {"camera", *parse_hotkey("Ctrl+Alt+F6")}}, second.handler());
  ASSERT_TRUE(late);
  // One refused shortcut does not fail the call: "camera" is taken all the same.
  EXPECT_EQ(late->refused, std::vector<std::string>{"mute"});
  holder->listener.reset();  // gives the shortcut back
  auto again = start_hotkeys({{"mute", *parse_hotkey("Ctrl+Alt+F7")}}, second.handler());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->refused.empty());
}

}  // namespace
}  // namespace brelk::input
