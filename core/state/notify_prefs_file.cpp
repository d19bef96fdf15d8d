/*
 * Keeps the notification preferences in one JSON file. Loading and saving both ask
 * notify_prefs_path for it, so an unknown folder means defaults on load and no write on save.
 */
#include "core/state/notify_prefs_file.h"

#include "base/fs/atomic_file.h"
#include "base/fs/known_folders.h"
#include "base/fs/private_folder.h"
#include "base/records/record.h"

namespace brelk::state {

std::optional<std::filesystem::path> notify_prefs_path() {
  auto dir = fs::app_data_dir();
  if (!dir) {
    return std::nullopt;
  }
  return *dir / "notify.json";
}

records::NotifyPrefs load_notify_prefs() {
  auto path = notify_prefs_path();
  if (!path) {
    return records::default_core_prefs();
  }
  auto text = fs::read_file(*path);
  if (!text) {
    return records::default_core_prefs();
  }
  // The text is read on top of the defaults, so {"dnd": true} sets dnd and leaves the other
  // preferences at their defaults.
  auto prefs = records::read_text_onto(*text, records::default_core_prefs());
  return prefs ? *prefs : records::default_core_prefs();
}

void save_notify_prefs(const records::NotifyPrefs& prefs) {
  auto path = notify_prefs_path();
  if (!path) {
    return;
  }
  (void)fs::create_private_folder(path->parent_path());
  (void)fs::write_file_atomic(*path, std::string_view(records::write_pretty(prefs)));
}

}  // namespace brelk::state
