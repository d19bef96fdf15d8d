/*
 * Checks the naming rule on sample ids, then saves twice into a throwaway home folder whose
 * user-dirs file points the documents folder at Docs.
 */
#include "core/account/recovery_key_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"

namespace brelk::account {
namespace {

TEST(RecoveryKeyFile, NameComesFromTheLocalPart) {
  struct Case {
    std::string_view user;
    std::string_view part;
  };
  for (auto [user, part] : {Case{"@alice:example.org", "alice"}, Case{"alice", "alice"}, Case{"", ""},
                            Case{"@@a/b\\c:hs", "a_b_c"}}) {
    EXPECT_EQ(recovery_key_file_name(user),
              "Zorv Brelk — ключ восстановления (" + std::string(part) + ").txt");
  }
}

TEST(RecoveryKeyFile, WritesSevenLinesToTheDocumentsFolderAndReplacesAnOldFile) {
  auto home = std::filesystem::temp_directory_path() / ("brelk-recovery-" + std::to_string(::getpid()));
  // The process id can repeat between runs, so leftovers under the same name are cleared first.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "Docs");
  std::filesystem::create_directories(home / ".config");
  fs::write_file_atomic(home / ".config" / "user-dirs.dirs",
                        std::string_view("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"))
      .value();
  // HOME is the one variable that answers here; the rest read as unset, which keeps the machine's
  // own XDG settings out of the folder lookup.
  env::ScopedSource env([&](std::string_view name) -> std::optional<std::string> {
    return name == "HOME" ? std::optional(home.string()) : std::nullopt;
  });

  // Both ids shorten to "alice" and so share one path; the second save replaces the first, and the
  // exact text compared below leaves no room for "OLD".
  auto first = save_recovery_key("OLD", "@alice:hs");
  auto second = save_recovery_key("EsTc abcd", "alice");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->parent_path(), home / "Docs");
  EXPECT_EQ(
      fs::read_file(*second).value(),
      "Zorv Brelk — ключ восстановления / recovery key\nУчётная запись / account: alice\n\nEsTc abcd\n\n"
      "Храните в надёжном месте. Без него история переписки на новом устройстве не откроется.\n"
      "Keep it safe: without it your message history won't open on a new device.\n");
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace brelk::account
