/*
 * Applies edits and redactions to a cached message in place.
 */
#include "core/state/message_record.h"

namespace brelk::state {

bool apply_message_edit(MessageRecord& message, std::uint64_t edit_ts, const std::string& text) {
  if (message.deleted || (message.edited_ts && *message.edited_ts > edit_ts)) {
    return false;
  }
  // Compared before the writes below; a first edit counts even with the same text, since the
  // message becomes edited.
  const bool changed = message.text != text || !message.edited_ts;
  message.text = text;
  message.edited_ts = edit_ts;
  return changed;
}

void redact_message(MessageRecord& message) {
  message.text.clear();
  message.deleted = true;
  message.file.reset();
}

}  // namespace brelk::state
