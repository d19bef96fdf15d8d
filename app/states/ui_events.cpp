/*
 * Sends the given preferences to the front-end as a typed PrefsEvent.
 */
#include "app/states/ui_events.h"

#include "base/records/session_events.h"

namespace brelk::app {

void emit_prefs(shell::AppHandle& app, const records::NotifyPrefs& prefs) {
  records::emit_event<records::PrefsEvent>(app, prefs);
}

}  // namespace brelk::app
