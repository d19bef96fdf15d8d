#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The small files of the application data folder besides the preferences.
namespace brelk::state {

// `tray-told`: exists once the user has been told that the program keeps running in the tray.
std::optional<std::filesystem::path> tray_told_path();
// Whether the marker exists; writes it ("1", creating the folder) when it does not. Nothing when the
// folder is unknown. Write failures are ignored, so the notice comes again next time.
enum class TrayToldMarker { no_folder, already_told, newly_told };
TrayToldMarker mark_tray_told();

// `status.txt`: the presence status the user chose, read back when a session starts.
std::optional<std::filesystem::path> status_file_path();
// Replaces the file's content with the status (creating the folder); failures are ignored.
void write_status_file(std::string_view status);
// The saved status without surrounding white space; "online" when there is none.
std::string read_status_file();

}  // namespace brelk::state
