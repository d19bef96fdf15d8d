#include "platform/input/hotkeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/env/env.h"
#include "platform/audio/pulse/test_support.h"

namespace brelk::input {
namespace {

using namespace std::chrono_literals;

TEST(HotkeyNames, ModifiersAndOneKey) {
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

class Presses {
 public:
  std::function<void(const std::string&)> handler() {
    return [this](const std::string& name) {
      std::lock_guard lock(mutex_);
      names_.push_back(name);
      changed_.notify_all();
    };
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return names_.size() >= count; });
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
};

class HotkeysOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env::get("DISPLAY") && !env::flag("BRELK_TEST_SERVICES")) {
      GTEST_SKIP() << "no display";
    }
  }
  static void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(audio::testing::run(args).status, 0);
  }
};

TEST_F(HotkeysOnDisplay, EachShortcutIsNamedOncePerPressAndOnlyWithItsModifiers) {
  Presses presses;
  auto grab =
      start_hotkeys({{"mute", *parse_hotkey("Ctrl+Shift+M")}, {"deafen", *parse_hotkey("Ctrl+Shift+D")}},
                    presses.handler());
  ASSERT_TRUE(grab) << grab.error().chain_text();
  EXPECT_TRUE(grab->refused.empty());
  xdotool({"key", "m"});  // without its modifiers it is just a letter
  xdotool({"key", "ctrl+shift+d"});
  xdotool({"key", "ctrl+shift+m"});
  EXPECT_EQ(presses.wait_for(2), (std::vector<std::string>{"deafen", "mute"}));
}

TEST_F(HotkeysOnDisplay, AShortcutHeldElsewhereIsNamedAsRefused) {
  Presses first;
  Presses second;
  auto holder = start_hotkeys({{"mute", *parse_hotkey("Ctrl+Alt+F7")}}, first.handler());
  ASSERT_TRUE(holder);
  auto late = start_hotkeys(
      {{"mute", *parse_hotkey("Ctrl+Alt+F7")}, {"camera", *parse_hotkey("Ctrl+Alt+F6")}}, second.handler());
  ASSERT_TRUE(late);
  EXPECT_EQ(late->refused, std::vector<std::string>{"mute"});
  holder->listener.reset();  // gives the shortcut back
  auto again = start_hotkeys({{"mute", *parse_hotkey("Ctrl+Alt+F7")}}, second.handler());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->refused.empty());
}

}  // namespace
}  // namespace brelk::input
