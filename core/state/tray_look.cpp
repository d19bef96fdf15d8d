/*
 * Turns a tray look into one comparable text, its fields in a fixed order.
 */
#include "core/state/tray_look.h"

namespace brelk::state {
namespace {
const char* word(bool value) {
  return value ? "true" : "false";
}
}  // namespace

std::string tray_signature(const TrayLook& look) {
  std::string text;
  // A field missing from this text could change without the tray being redrawn.
  for (bool flag : {look.unread, look.in_voice, look.mic_muted, look.dnd}) {
    text += word(flag);
  }
  text += look.lang;
  text += std::to_string(look.share_count);
  return text;
}

}  // namespace brelk::state
