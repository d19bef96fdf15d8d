#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::account {

// "Zorv Brelk — ключ восстановления (<local name>).txt": leading "@" removed, cut at the first ":",
// "/" and "\" as "_", so the file always lands directly in the folder.
std::string recovery_key_file_name(std::string_view user);
std::string recovery_key_file_text(std::string_view user, std::string_view key);

// Writes the key file into the documents folder (else the home folder); answers its full path.
Result<std::filesystem::path> save_recovery_key(std::string_view key, std::string_view user);

}  // namespace brelk::account
