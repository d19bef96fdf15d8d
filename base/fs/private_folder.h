#pragma once

#include <filesystem>
#include <system_error>

namespace brelk::fs {

// Creates `folder` and its missing parents for the owner alone (0700), and narrows `folder` itself to
// that when it was already there: what the program keeps in it (unsent messages, logs, preferences)
// is the user's own.
std::error_code create_private_folder(const std::filesystem::path& folder);

// Creates `file` empty for the owner alone (0600) when it is missing, and narrows it to that when it
// was there, for files other code writes (a database opened by its library).
std::error_code create_private_file(const std::filesystem::path& file);

}  // namespace brelk::fs
