#pragma once

#include <filesystem>
#include <optional>

#include "base/error/error.h"

namespace brelk::fs {

// The application data folder: $XDG_CONFIG_HOME/org.zorv.brelk, else $HOME/.config/org.zorv.brelk.
// It holds the preference files, the window state, the outbox and the account stores. Not created here.
Result<std::filesystem::path> app_data_dir();

// The user's documents folder (xdg-user-dirs), else the home folder; nullopt when neither is known.
std::optional<std::filesystem::path> documents_dir();

// The user's downloads folder (xdg-user-dirs, else ~/Downloads) when it exists, else the home folder.
Result<std::filesystem::path> downloads_dir();

}  // namespace brelk::fs
