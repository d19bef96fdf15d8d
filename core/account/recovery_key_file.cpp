/*
 * Saves an account's recovery key as a bilingual text file in the documents folder. The folder is
 * looked up first, so without one the call fails before a name is built or a byte is written. Name
 * and text come from the same user string, but the text keeps it whole.
 */
#include "core/account/recovery_key_file.h"

#include "base/fs/atomic_file.h"
#include "base/fs/known_folders.h"

namespace brelk::account {

std::string recovery_key_file_name(std::string_view user) {
  while (!user.empty() && user.front() == '@') {
    user.remove_prefix(1);
  }
  // Without a colon find gives npos and the whole rest stays, so "alice" remains "alice" and an
  // empty user leaves empty brackets.
  std::string name(user.substr(0, user.find(':')));
  for (char& c : name) {
    if (c == '/' || c == '\\') {
      c = '_';
    }
  }
  return "Zorv Brelk — ключ восстановления (" + name + ").txt";
}

std::string recovery_key_file_text(std::string_view user, std::string_view key) {
  return "Zorv Brelk — ключ восстановления / recovery key\n"
         "Учётная запись / account: " +
         std::string(user) + "\n\n" + std::string(key) +
         "\n\n"
         "Храните в надёжном месте. Без него история переписки на новом устройстве не откроется.\n"
         "Keep it safe: without it your message history won't open on a new device.\n";
}

Result<std::filesystem::path> save_recovery_key(std::string_view key, std::string_view user) {
  auto folder = fs::documents_dir();
  if (!folder) {
    return fail("unknown path");
  }
  std::filesystem::path path = *folder / recovery_key_file_name(user);
  if (auto written = fs::write_file_atomic(path, std::string_view(recovery_key_file_text(user, key)));
      !written) {
    return fail(written.error());
  }
  return path;
}

}  // namespace brelk::account
