/*
 * Follows one key or button through XInput 2 raw events selected on the root window.
 * start_key_hook opens a connection of its own, lets watched_on turn the key into event types and
 * a detail, selects those events and only then gives the connection to an X11KeyHook. From there
 * the hook's XEventThread passes events to handle, which reduces them to changes between up and
 * down.
 */
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdint>
#include <string>

#include "platform/capture/x11/display.h"
#include "platform/input/key_hook.h"
#include "platform/input/x11_event_thread.h"

namespace brelk::input {

namespace {

using capture::x11::XDisplay;

// What the hook waits for: a raw key or button event with this detail.
struct Watched {
  int press_type = 0;
  int release_type = 0;
  // A keycode for a key, an X button number for a mouse button; the event types keep the two
  // apart.
  int detail = 0;
};

class X11KeyHook final : public KeyHook {
 public:
  X11KeyHook(XDisplay display, int opcode, Watched watched, KeyHandler handler)
      : display_(std::move(display)),
        opcode_(opcode),
        watched_(watched),
        handler_(std::move(handler)),
        thread_("brelk-keys-hook", display_.get(), [this](XEvent& event) { handle(event); }) {}

 private:
  void handle(XEvent& event) {
    XGenericEventCookie& cookie = event.xcookie;
    // XGetEventData comes last in the test because it allocates: an event turned away earlier
    // leaves nothing to free, and one that passes must reach XFreeEventData below.
    if (cookie.type != GenericEvent || cookie.extension != opcode_ ||
        !XGetEventData(display_.get(), &cookie)) {
      return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    if (raw->detail == watched_.detail) {
      const bool pressed = cookie.evtype == watched_.press_type;
      // Only a change is reported: press, press, release calls the handler with true and false. A
      // release whose press was not seen equals the initial held_ and is dropped.
      if ((pressed || cookie.evtype == watched_.release_type) && pressed != held_) {
        held_ = pressed;
        handler_(pressed);
      }
    }
    XFreeEventData(display_.get(), &cookie);
  }

  XDisplay display_;
  int opcode_;
  Watched watched_;
  KeyHandler handler_;
  bool held_ = false;    // the hook thread's own
  // Being last also makes it the first to be destroyed, so the thread is joined before the handler
  // and the display go.
  XEventThread thread_;  // last: started once everything it reads is in place
};

Result<Watched> watched_on(Display* display, const PttKey& key) {
  if (key.kind == PttKey::Kind::mouse) {
    auto button = x_button_of(key.button);
    if (!button) {
      return fail("push-to-transmit: mouse button " + std::to_string(key.button) + " is not supported");
    }
    return Watched{XI_RawButtonPress, XI_RawButtonRelease, static_cast<int>(*button)};
  }
  if (key.kind == PttKey::Kind::keyboard) {
    auto keysym = keysym_of_vk(key.vk);
    // XKeysymToKeycode gives 0 for a keysym that no key has, so one test covers that and a missing
    // keysym.
    const KeyCode code = keysym ? XKeysymToKeycode(display, *keysym) : 0;
    if (code == 0) {
      return fail("push-to-transmit: key " + std::to_string(key.vk) + " has no code on this display");
    }
    return Watched{XI_RawKeyPress, XI_RawKeyRelease, code};
  }
  return fail("push-to-transmit: no key");
}

}  // namespace

Result<std::unique_ptr<KeyHook>> start_key_hook(const PttKey& key, KeyHandler handler) {
  auto display = XDisplay::open();
  if (!display) {
    return fail("push-to-transmit: no X display (global keys need X11)");
  }
  int opcode = 0;
  int event = 0;
  int error = 0;
  // The version this client speaks; XIQueryVersion writes back the one the server agrees to.
  int major = 2;
  int minor = 0;
  if (!XQueryExtension(display->get(), "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display->get(), &major, &minor) != Success) {
    return fail("push-to-transmit: the display has no XInput 2");
  }
  auto watched = watched_on(display->get(), key);
  if (!watched) {
    return fail(std::move(watched.error()));
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, watched->press_type);
  XISetMask(bits, watched->release_type);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display->get(), DefaultRootWindow(display->get()), &mask, 1);
  // Waits until the server has taken the selection, so a press right after the return is not
  // missed; False keeps events that are already queued.
  XSync(display->get(), False);
  return std::make_unique<X11KeyHook>(std::move(*display), opcode, *watched, std::move(handler));
}

}  // namespace brelk::input
