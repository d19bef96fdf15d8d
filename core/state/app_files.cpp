/*
 * Keeps two small text files in the application data folder: a marker whose mere existence
 * matters, and a status whose content does. Both paths are empty when the folder is unknown, and
 * each caller checks for that before touching the disk.
 */
#include "core/state/app_files.h"

#include "base/fs/atomic_file.h"
#include "base/fs/known_folders.h"
#include "base/fs/private_folder.h"
#include "base/text/text.h"

namespace brelk::state {
namespace {

std::optional<std::filesystem::path> in_app_data(std::string_view name) {
  auto dir = fs::app_data_dir();
  if (!dir) {
    return std::nullopt;
  }
  return *dir / name;
}

void write_creating_folder(const std::filesystem::path& path, std::string_view content) {
  (void)fs::create_private_folder(path.parent_path());
  (void)fs::write_file_atomic(path, content);
}

}  // namespace

std::optional<std::filesystem::path> tray_told_path() {
  return in_app_data("tray-told");
}

TrayToldMarker mark_tray_told() {
  auto path = tray_told_path();
  if (!path) {
    return TrayToldMarker::no_folder;
  }
  std::error_code error;
  // Looks at the entry itself without following a link, so even a dangling link counts as told.
  // With the error code a failed lookup does not throw; it reads as absent.
  if (std::filesystem::exists(std::filesystem::symlink_status(*path, error))) {
    return TrayToldMarker::already_told;
  }
  write_creating_folder(*path, "1");
  return TrayToldMarker::newly_told;
}

std::optional<std::filesystem::path> status_file_path() {
  return in_app_data("status.txt");
}

void write_status_file(std::string_view status) {
  if (auto path = status_file_path()) {
    write_creating_folder(*path, status);
  }
}

std::string read_status_file() {
  auto path = status_file_path();
  if (!path) {
    return "online";
  }
  auto text = fs::read_file(*path);
  if (!text) {
    return "online";
  }
  // A file of white space alone trims to nothing and also gives "online".
  std::string status(text::trim_white_space(*text));
  return status.empty() ? "online" : status;
}

}  // namespace brelk::state
