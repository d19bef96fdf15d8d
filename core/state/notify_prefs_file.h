#pragma once

#include <filesystem>
#include <optional>

#include "base/records/connection.h"

namespace brelk::state {

// notify.json in the application data folder; nullopt when that folder is unknown.
std::optional<std::filesystem::path> notify_prefs_path();

// The saved core preferences; a missing or damaged file gives the defaults, a missing key its default.
records::NotifyPrefs load_notify_prefs();

// Writes the preferences pretty-printed, atomically (a crash mid-write keeps the previous file).
// Failures are not reported: the state keeps the new values.
void save_notify_prefs(const records::NotifyPrefs& prefs);

}  // namespace brelk::state
