/*
 * Installs packages built in memory into a temporary program folder and checks what is on disk
 * afterwards. The fixture lays out the same old files for each folder test, so a refused package
 * can be judged by whether exactly those files remain. The refused packages share one test body
 * and differ in their bytes, expected message and size limit. Two tests without the fixture cover
 * the exec retries and the reading of process arguments.
 */
#include "core/update/archive_installer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "testing/updates/archive.h"
#include "testing/updates/signing.h"

namespace brelk::update {
namespace {

using testing_updates::ArchiveEntry;
using testing_updates::make_tar_gz;
using testing_updates::read_whole_file;
using testing_updates::write_whole_file;
using Type = ArchiveEntry::Type;

class ArchiveInstall : public testing::Test {
 protected:
  // Leaves three entries at the top level, "lib", "zorv-brelk" and "keep.txt", which is the count
  // expect_old_files relies on. A new top-level entry here must change that number too.
  ArchiveInstall() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelk-install-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(dir_ / "lib");
    write_whole_file(dir_ / "zorv-brelk", "old program");
    write_whole_file(dir_ / "lib" / "libbrelk.so", "old library");
    write_whole_file(dir_ / "keep.txt", "not in the package");
  }
  ~ArchiveInstall() override { std::filesystem::remove_all(dir_); }

  // Checks content, the number of top-level entries and the parent folder, so it catches changed
  // files, extra files and a forgotten staging folder.
  void expect_old_files() {
    EXPECT_EQ(read_whole_file(dir_ / "zorv-brelk"), "old program");
    EXPECT_EQ(read_whole_file(dir_ / "lib" / "libbrelk.so"), "old library");
    EXPECT_EQ(read_whole_file(dir_ / "keep.txt"), "not in the package");
    // No staging folder is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
      ++entries;
    EXPECT_EQ(entries, 3);
    // Nor the new folder made beside it.
    const std::string beside = "." + dir_.filename().string() + ".update-";
    // The parent is the shared temporary folder. The prefix contains this fixture's random name,
    // so folders of other tests running at the same time do not match.
    for (const auto& e : std::filesystem::directory_iterator(dir_.parent_path()))
      EXPECT_FALSE(e.path().filename().string().starts_with(beside)) << e.path();
  }

  // The installer reads only the version, for its log line; the other fields are filler.
  Update update_{"0.5.15", std::nullopt, std::nullopt, {}, "u", "s"};
  std::filesystem::path dir_;
};

TEST(RestartExec, TriesAgainWhileTheNewFileIsBusyAndStopsAtAnyOtherError) {
  struct Case {
    std::vector<int> errors;  // what each exec gives, in turn
    int calls;
    int result;
  };
  // With four attempts allowed, the first case stops at its third call on ENOENT, the second at
  // once on EACCES, and the third uses all four and returns ETXTBSY.
  for (const auto& c : {Case{{ETXTBSY, ETXTBSY, ENOENT}, 3, ENOENT}, Case{{EACCES}, 1, EACCES},
                        Case{{ETXTBSY, ETXTBSY, ETXTBSY, ETXTBSY}, 4, ETXTBSY}}) {
    int calls = 0;
    std::vector<int> waits;
    // `at` throws when exec is called more often than the case lists, so a surplus call fails the
    // test.
    const int result = exec_retrying_busy([&] { return c.errors.at(calls++); },
                                          [&](int attempt) { waits.push_back(attempt); }, 4);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(waits.size(), static_cast<std::size_t>(c.calls - 1))
        << "a wait between tries, none after the last";
  }
}

TEST_F(ArchiveInstall, ReplacesTheFilesItHolds) {
  // Turns "lib/libbrelk.so" from a file into a link, and brings a file under "share/brelk" without
  // entries for those folders, so the parents have to be created on the way.
  auto package = make_tar_gz({{"./", "", Type::folder, 0755},
                              {"./zorv-brelk", "new program", Type::file, 0755},
                              {"./lib/", "", Type::folder, 0755},
                              {"./lib/libbrelk.so.2", "new library"},
                              {"./lib/libbrelk.so", "libbrelk.so.2", Type::link},
                              {"./share/brelk/notes.txt", "notes"}});
  // The running program's file is never written, only replaced.
  const auto running = dir_.parent_path() / (dir_.filename().string() + "-running");
  // A second name for the old file's content. Had the install written into the file instead of
  // replacing the name, the text read through `running` would change.
  std::filesystem::create_hard_link(dir_ / "zorv-brelk", running);
  ArchiveInstaller installer(dir_);
  auto installed = installer.install(update_, package);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_whole_file(running), "old program");
  std::filesystem::remove(running);
  EXPECT_EQ(read_whole_file(dir_ / "zorv-brelk"), "new program");
  EXPECT_EQ(read_whole_file(dir_ / "lib" / "libbrelk.so"), "new library");
  // Reading the path follows the link, so the content check alone would also pass for a plain
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "lib" / "libbrelk.so"));
  EXPECT_EQ(read_whole_file(dir_ / "share" / "brelk" / "notes.txt"), "notes");
  EXPECT_EQ(read_whole_file(dir_ / "keep.txt"), "not in the package");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "zorv-brelk").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().find(".brelk-update-"), std::string::npos);
  }
}

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores.
// `message` needs to be only a part of the error text.
struct BadPackage {
  const char* name;
  std::string package;
  const char* message;
  // Only the "unpacks_too_large" case sets its own: 4096 bytes against a limit of 1000.
  std::uint64_t unpacked_limit = ArchiveInstaller::kUnpackedLimit;
};

// Joins the fixture and the parameter, so the cases get the old files and expect_old_files.
class RefusedPackage : public ArchiveInstall, public testing::WithParamInterface<BadPackage> {};

TEST_P(RefusedPackage, LeavesTheOldFilesIntact) {
  ArchiveInstaller installer(dir_, GetParam().unpacked_limit);
  auto installed = installer.install(update_, GetParam().package);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, FailureKind::io);
  EXPECT_NE(installed.error().message.find(GetParam().message), std::string::npos)
      << installed.error().message;
  expect_old_files();
}

// Cuts the compressed bytes at two thirds. The archive still opens, and the break shows while
// entries are read, which is why the case expects "damaged".
std::string truncated() {
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>((i * 7919) % 251);
  auto full = make_tar_gz({{"zorv-brelk", "new program"}, {"lib/libbrelk.so", big}});
  return full.substr(0, full.size() * 2 / 3);
}

// Drops one byte from the end of a small package. Unlike truncated(), this one is expected to be
// refused when the archive is opened.
std::string one_byte_short() {
  auto full = make_tar_gz({{"zorv-brelk", "new program"}, {"lib/libbrelk.so", "new library"}});
  return full.substr(0, full.size() - 1);
}

// Files renamed one by one would put some in place before the folder "lib" refuses to become a file.
std::string fails_half_way() {
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 16; ++i)
    entries.push_back({"bin" + std::to_string(i), "new"});
  entries.push_back({"zorv-brelk", "new program"});
  // "lib" is a folder with a file in it, so it cannot be unlinked to make room for a file. The 17
  // entries before it have been unpacked by then, but only into the copy.
  entries.push_back({"lib", "now a file"});
  return make_tar_gz(entries);
}

// In "link_chain_out" both links pass the lexical check: "a/b/.." and "a/b/l2/../.." each end at
// depth 1. On disk l2 leads to "a", so l3 climbs from there to the parent of the program folder,
// and links_stay_inside refuses it. "empty" holds just the archive's root, which is skipped,
// leaving no files.
INSTANTIATE_TEST_SUITE_P(
    Installer, RefusedPackage,
    testing::Values(
        BadPackage{"not_an_archive", "just some bytes", "not an archive"},
        BadPackage{"truncated", truncated(), "damaged"},
        BadPackage{"climbs_out", make_tar_gz({{"zorv-brelk", "new"}, {"../evil", "x"}}), "../evil"},
        BadPackage{"absolute", make_tar_gz({{"zorv-brelk", "new"}, {"/tmp/evil", "x"}}), "/tmp/evil"},
        BadPackage{"link_out", make_tar_gz({{"zorv-brelk", "new"}, {"lib/x", "../../etc", Type::link}}),
                   "link out"},
        BadPackage{"absolute_link", make_tar_gz({{"zorv-brelk", "new"}, {"x", "/etc/passwd", Type::link}}),
                   "link out"},
        BadPackage{"hard_link", make_tar_gz({{"zorv-brelk", "new"}, {"y", "zorv-brelk", Type::hardlink}}),
                   "cannot be installed"},
        BadPackage{"empty", make_tar_gz({{"./", "", Type::folder, 0755}}), "no files"},
        BadPackage{"link_chain_out",
                   make_tar_gz({{"zorv-brelk", "new"},
                                {"a/b/l2", "..", Type::link},
                                {"l3", "a/b/l2/../..", Type::link}}),
                   "link out"},
        BadPackage{"one_byte_short", one_byte_short(), "not an archive"},
        BadPackage{"fails_half_way", fails_half_way(), "lib"},
        BadPackage{"unpacks_too_large", make_tar_gz({{"zorv-brelk", std::string(4096, 'x')}}),
                   "more than 1000 bytes", 1000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A folder left by an older install with links that lead out once followed: nothing is written through
// them; a link in the way of an entry's folder gives way to a real folder.
TEST_F(ArchiveInstall, NeverWritesThroughALinkAlreadyInTheFolder) {
  std::filesystem::create_directories(dir_ / "a" / "b");
  std::filesystem::create_directory_symlink("..", dir_ / "a" / "b" / "l2");
  // l2 resolves to "a", so two steps up from it is the parent of dir_. An entry "l3/name" written
  // through the link would land beside the program folder, exactly at `outside`.
  std::filesystem::create_directory_symlink("a/b/l2/../..", dir_ / "l3");
  const auto outside = dir_.parent_path() / (dir_.filename().string() + "-escaped");
  ArchiveInstaller installer(dir_);
  auto installed = installer.install(
      update_, make_tar_gz({{"zorv-brelk", "new"}, {"l3/" + outside.filename().string(), "escaped"}}));
  // The install succeeds because the package brings no links itself, and links_stay_inside looks
  // only at those it brought.
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_FALSE(std::filesystem::exists(outside));
  // Cleans up if the check above failed, since the fixture removes only dir_.
  std::filesystem::remove(outside);
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "l3"));
  EXPECT_EQ(read_whole_file(dir_ / "l3" / outside.filename()), "escaped");
  EXPECT_EQ(read_whole_file(dir_ / "zorv-brelk"), "new");
}

TEST_F(ArchiveInstall, MasksSetIdAndWriteForOthersFromModes) {
  struct Case {
    const char* path;
    int mode;
    mode_t installed;
  };
  // Set-id and sticky bits go, and so does write access for group and others; 0644 shows that a
  // mode within the mask stays as it is.
  const std::vector<Case> cases = {{"setuid", 04755, 0755},
                                   {"setgid", 02755, 0755},
                                   {"open", 0777, 0755},
                                   {"plain", 0644, 0644},
                                   {"folder/", 01777, 0755}};
  std::vector<ArchiveEntry> entries;
  // A trailing slash in the path marks the case as a folder.
  for (const auto& c : cases)
    entries.push_back(
        {c.path, "x", std::string_view(c.path).ends_with('/') ? Type::folder : Type::file, c.mode});
  ArchiveInstaller installer(dir_);
  auto installed = installer.install(update_, make_tar_gz(entries));
  ASSERT_TRUE(installed) << installed.error().message;
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir_ / c.path).c_str(), &st), 0) << c.path;
    // 07777 keeps the set-id and sticky bits in the comparison; 0777 would hide them.
    EXPECT_EQ(st.st_mode & 07777, c.installed) << c.path;
  }
}

TEST(ProcessArguments, ReadsThisProcess) {
  auto args = process_arguments();
  ASSERT_FALSE(args.empty());
  // Depends on the path of the test program containing "brelk_update", so renaming the binary
  // breaks it.
  EXPECT_NE(args[0].find("brelk_update"), std::string::npos);
}

}  // namespace
}  // namespace brelk::update
