#pragma once

#include <functional>
#include <memory>

#include "base/error/error.h"
#include "platform/input/ptt_key.h"

namespace brelk::input {

// Called on the hook's own thread: true when the key went down, false when it came up. Held keys do not
// repeat.
using KeyHandler = std::function<void(bool pressed)>;

// A running global key hook: it sees the key whichever window has the focus. Dropping it stops the hook
// and joins its thread.
class KeyHook {
 public:
  virtual ~KeyHook() = default;
};

// Starts following one key or mouse button on the display (thread `brelk-keys-hook`); fails without a
// display, without the input extension, or for a key the display has no code for.
Result<std::unique_ptr<KeyHook>> start_key_hook(const PttKey& key, KeyHandler handler);

}  // namespace brelk::input
