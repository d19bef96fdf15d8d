/*
 * Checks the key names without a display, then drives the real hook with xdotool and reads back
 * what its handler received. In the display tests a Seen gathers the values on the hook's thread,
 * and wait_for blocks the test until enough have come or five seconds pass. The last test asks for
 * no key and expects a refusal.
 */
#include "platform/input/key_hook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/input/test_support.h"

namespace brelk::input {
namespace {

using namespace std::chrono_literals;

TEST(PttKeyNames, FromThePagesNames) {
  const std::pair<const char*, std::optional<PttKey>> cases[] = {
      {"Mouse4", PttKey{PttKey::Kind::mouse, 4, 0}},
      {"mouse5", PttKey{PttKey::Kind::mouse, 5, 0}},
      {"Mouse2", std::nullopt},
      {"F13", PttKey{PttKey::Kind::keyboard, 0, 0x7C}},
      {"F25", std::nullopt},
      {"V", PttKey{PttKey::Kind::keyboard, 0, 'V'}},
      {"KeyV", PttKey{PttKey::Kind::keyboard, 0, 'V'}},
      {"Digit1", PttKey{PttKey::Kind::keyboard, 0, '1'}},
      {"Numpad7", PttKey{PttKey::Kind::keyboard, 0, 0x67}},
      {"CapsLock", PttKey{PttKey::Kind::keyboard, 0, 0x14}},
      {"ctrl", PttKey{PttKey::Kind::keyboard, 0, 0xA2}},
      {"", std::nullopt},
      {"Hyper", std::nullopt},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(parse_ptt_key(name), key) << name;
    // A keyboard key that parses must also have a keysym, or the hook could not find its code on a
    // display.
    if (key && key->kind == PttKey::Kind::keyboard) {
      EXPECT_TRUE(keysym_of_vk(key->vk)) << name;
    }
  }
}

using KeyHookOnDisplay = testing::OnDisplay;
using testing::xdotool;

TEST_F(KeyHookOnDisplay, AKeyIsSeenGoingDownAndUpOnceWhateverHasTheFocus) {
  testing::Seen<bool> seen;
  auto hook = start_key_hook(*parse_ptt_key("F9"), seen.handler());
  ASSERT_TRUE(hook) << hook.error().chain_text();
  xdotool({"keydown", "F9"});
  xdotool({"keydown", "F9"});  // held: a repeat is no second press
  xdotool({"key", "F8"});      // another key is none of its business
  xdotool({"keyup", "F9"});
  EXPECT_EQ(seen.wait_for(2), (std::vector<bool>{true, false}));
}

TEST_F(KeyHookOnDisplay, ASideMouseButtonAndTheEndOfTheHook) {
  testing::Seen<bool> seen;
  {
    // The inner scope ends the hook and joins its thread before the events below are sent; `seen`
    // stands outside it because the handler points at it.
    auto hook = start_key_hook(*parse_ptt_key("Mouse4"), seen.handler());
    ASSERT_TRUE(hook) << hook.error().chain_text();
    xdotool({"mousedown", "8"});
    xdotool({"mouseup", "8"});
    EXPECT_EQ(seen.wait_for(2), (std::vector<bool>{true, false}));
  }
  xdotool({"mousedown", "8"});  // the hook is gone: nothing more arrives
  xdotool({"mouseup", "8"});
  std::this_thread::sleep_for(100ms);
  // Both values are already there, so this returns at once; the sleep above gives a stray event
  // its time to arrive.
  EXPECT_EQ(seen.wait_for(2).size(), 2u);
}

TEST(KeyHookFaults, NoKeyIsRefused) {
  // Holds with or without a display: either the failed open or the kind `none` makes the start
  // fail.
  auto hook = start_key_hook(PttKey{}, [](bool) {});
  EXPECT_FALSE(hook);
}

}  // namespace
}  // namespace brelk::input
