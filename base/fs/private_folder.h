#pragma once

#include <filesystem>
#include <system_error>

namespace brelk::fs {

// Creates `folder` and its missing parents for the owner alone (0700), and narrows `folder` itself to
// that when it was already there: what the program keeps in it (unsent messages, logs, preferences)
// is the user's own.
std::error_code create_private_folder(const std::filesystem::path& folder);

}  // namespace brelk::fs
