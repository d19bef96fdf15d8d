/*
 * Provides global shortcuts through X key grabs on the root window. start_hotkeys() turns each
 * Hotkey into a keycode and a modifier mask, grabs it in each lock state, and hands the display
 * connection and the successful grabs to an X11Hotkeys. From then on that object's event thread
 * feeds handle(), which matches presses against the list and calls on_press; the destructor stops
 * the thread and releases the grabs.
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <set>

#include "platform/capture/x11/display.h"
#include "platform/input/hotkeys.h"
#include "platform/input/ptt_key.h"
#include "platform/input/x11_event_thread.h"

namespace brelk::input {

namespace {

using capture::x11::ErrorTrap;
using capture::x11::XDisplay;

// NumLock and CapsLock change a key's modifier state; a shortcut must work with either on.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// handle() compares only these bits of an event's state. With NumLock on, Ctrl+Shift+M arrives
// with Mod2Mask set as well; masking drops it, and the rest equals the stored ControlMask |
// ShiftMask.
constexpr unsigned kShortcutMask = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(std::uint8_t modifiers) {
  unsigned mask = 0;
  mask |= (modifiers & Hotkey::ctrl) ? ControlMask : 0;
  mask |= (modifiers & Hotkey::shift) ? ShiftMask : 0;
  mask |= (modifiers & Hotkey::alt) ? Mod1Mask : 0;
  mask |= (modifiers & Hotkey::super) ? Mod4Mask : 0;
  return mask;
}

struct Grabbed {
  std::string name;
  KeyCode code = 0;
  // Holds no lock bits; they are added for each grab and ungrab.
  unsigned mask = 0;
};

class X11Hotkeys final : public HotkeyListener {
 public:
  X11Hotkeys(XDisplay display, std::vector<Grabbed> grabbed, std::function<void(const std::string&)> on_press)
      : display_(std::move(display)),
        grabbed_(std::move(grabbed)),
        on_press_(std::move(on_press)),
        thread_("brelk-hotkeys", display_.get(), [this](XEvent& event) { handle(event); }) {}

  ~X11Hotkeys() override {
    // Comes first so that the thread no longer uses the display or the list while the grabs are
    // released.
    thread_.stop();
    ErrorTrap trap(display_);
    for (const auto& key : grabbed_) {
      for (unsigned lock : kLockVariants) {
        XUngrabKey(display_, key.code, key.mask | lock, display_.root());
      }
    }
  }

 private:
  void handle(const XEvent& event) {
    if (event.type != KeyPress && event.type != KeyRelease) {
      return;
    }
    const auto code = static_cast<KeyCode>(event.xkey.keycode);
    if (event.type == KeyRelease) {
      // Done whatever the modifiers are, as they may have been let go before the key.
      held_.erase(code);
      return;
    }
    const unsigned mask = event.xkey.state & kShortcutMask;
    for (const auto& key : grabbed_) {
      // The insert comes last, so a press that matches no shortcut leaves held_ alone. While the
      // key stays down, its repeats find the code already there and are not reported.
      if (key.code == code && key.mask == mask && held_.insert(code).second) {
        on_press_(key.name);
      }
    }
  }

  XDisplay display_;
  std::vector<Grabbed> grabbed_;
  std::function<void(const std::string&)> on_press_;
  std::set<KeyCode> held_;  // the hook thread's own: a held shortcut counts once
  XEventThread thread_;     // last: started once everything it reads is in place
};

}  // namespace

Result<HotkeyGrab> start_hotkeys(const std::vector<std::pair<std::string, Hotkey>>& keys,
                                 std::function<void(const std::string& name)> on_press) {
  auto display = XDisplay::open();
  if (!display) {
    return fail("shortcuts: no X display (global shortcuts need X11)");
  }
  // A held key repeats as presses alone, so that one release ends the press.
  XkbSetDetectableAutoRepeat(*display, True, nullptr);
  HotkeyGrab grab;
  std::vector<Grabbed> grabbed;
  for (const auto& [name, hotkey] : keys) {
    auto keysym = keysym_of_vk(hotkey.vk);
    // Keycode 0 means no key: XKeysymToKeycode returns it for a keysym this keyboard lacks. Such a
    // shortcut is listed as refused too.
    const KeyCode code = keysym ? XKeysymToKeycode(*display, *keysym) : 0;
    if (code == 0) {
      grab.refused.push_back(name);
      continue;
    }
    const unsigned mask = x_modifiers(hotkey.modifiers);
    // X reports a failed grab later, as an error event, so the outcome is known only after
    // trap.sync(). A trap per shortcut ties the error to its name.
    ErrorTrap trap(*display);
    for (unsigned lock : kLockVariants) {
      XGrabKey(*display, code, mask | lock, display->root(), False, GrabModeAsync, GrabModeAsync);
    }
    if (trap.sync()) {
      // Some of the four variants may have been granted before another failed; giving them all
      // back keeps a refused shortcut from staying half taken.
      for (unsigned lock : kLockVariants) {
        XUngrabKey(*display, code, mask | lock, display->root());
      }
      grab.refused.push_back(name);
      continue;
    }
    grabbed.push_back({name, code, mask});
  }
  XSync(*display, False);
  // The connection moves along with the list because grabs belong to the client that made them and
  // end when it closes.
  grab.listener = std::make_unique<X11Hotkeys>(std::move(*display), std::move(grabbed), std::move(on_press));
  return grab;
}

}  // namespace brelk::input
