/*
 * Follows a received name to the disk: cleaning, numbering and cutting are checked as plain string
 * functions, then the exclusive write in a real folder. The fixture puts the target folder one
 * level below a root of its own, so tests can place files beside it and see whether a write got
 * out. Taken names come from earlier writes or planted links, and the expected number follows from
 * how many there are.
 */
#include "base/fs/new_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace brelk::fs {
namespace {

// A file that cannot be opened reads as an empty string, so it fails a comparison with any
// expected content.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SafeFileName, ReplacesWhatCouldLeaveTheFolderOrConfuseIt) {
  struct Case {
    std::string offered;
    std::string safe;
  };
  for (const auto& [offered, safe] : {
           // The slashes of "../../etc/passwd" turn into "_", but the result still starts with a
           // dot and gets the prefix; "/etc/passwd" starts with "_" by then and gets none. The
           // name with a NUL is built with its length, 14, because a plain literal would end at
           // that byte.
           Case{"report.pdf", "report.pdf"},
           Case{"../../etc/passwd", "brelk-.._.._etc_passwd"},
           Case{"/etc/passwd", "_etc_passwd"},
           Case{"a\\b:c?d*e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
           Case{std::string("nul\0inside.txt", 14), "nul_inside.txt"},
           Case{"line\nbreak\x7f.txt", "line_break_.txt"},
           Case{"c1\xC2\x85mark.txt", "c1_mark.txt"},
           Case{"Отчёт 📊.png", "Отчёт 📊.png"},
           Case{".bashrc", "brelk-.bashrc"},
           Case{"..", "brelk-.."},
           Case{"", "brelk-"},
           Case{"   ", "brelk-   "},
       }) {
    EXPECT_EQ(safe_file_name(offered), safe) << offered;
  }
}

TEST(NumberedName, CountsBeforeTheLastDotAndKeepsLongNamesWithinTheLimit) {
  EXPECT_EQ(numbered_name("a.png", 0), "a.png");
  EXPECT_EQ(numbered_name("a.png", 2), "a (2).png");
  EXPECT_EQ(numbered_name("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(numbered_name("README", 1), "README (1)");
  EXPECT_EQ(numbered_name("brelk-.bashrc", 1), "brelk- (1).bashrc");

  const std::string long_stem(300, 'x');
  const std::string shortened = numbered_name(long_stem + ".pdf", 0);
  EXPECT_EQ(shortened.size(), kMaxFileNameBytes);
  EXPECT_TRUE(shortened.ends_with("x.pdf"));
  // " (12)" takes 5 bytes and ".pdf" 4, which leaves 246 for the stem: 246 + 5 + 4 = 255.
  const std::string second = numbered_name(long_stem + ".pdf", 12);
  EXPECT_EQ(second.size(), kMaxFileNameBytes);
  EXPECT_TRUE(second.ends_with("x (12).pdf"));

  // Two-byte letters are never cut in half.
  std::string cyrillic;
  for (int i = 0; i < 150; ++i) {
    cyrillic += "ж";
  }
  // The stem has 300 bytes and 251 are free beside ".txt". That is an odd number, so the cut steps
  // back to 250 and the name ends up at 254 bytes, hence the "at most" below.
  const std::string cut = numbered_name(cyrillic + ".txt", 0);
  EXPECT_LE(cut.size(), kMaxFileNameBytes);
  EXPECT_TRUE(cut.ends_with("ж.txt"));

  // An extension too long to keep is shortened with the rest.
  const std::string all_extension = numbered_name("a." + std::string(300, 'e'), 1);
  EXPECT_EQ(all_extension.size(), kMaxFileNameBytes);
  EXPECT_TRUE(all_extension.ends_with(" (1)"));
}

class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // `root_` has to be declared before `folder_`, which is built from it: members are initialized
  // in the order of declaration.
  std::filesystem::path root_ = std::filesystem::temp_directory_path() /
                                ("brelk-new-file-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::path folder_ = root_ / "Downloads";
};

TEST_F(NewFileTest, NeverReplacesAFileAndTakesTheNextNumber) {
  for (const char* bytes : {"one", "two", "three"}) {
    ASSERT_TRUE(write_new_file(folder_, "a.png", bytes));
  }
  EXPECT_EQ(read_all(folder_ / "a.png"), "one");
  EXPECT_EQ(read_all(folder_ / "a (1).png"), "two");
  EXPECT_EQ(read_all(folder_ / "a (2).png"), "three");
}

TEST_F(NewFileTest, APlantedLinkIsNeitherFollowedNorReplaced) {
  const auto outside = root_ / "outside.txt";
  std::ofstream(outside) << "keep";
  std::filesystem::create_symlink(outside, folder_ / "note.txt");
  std::filesystem::create_symlink(root_ / "missing.txt", folder_ / "note (1).txt");  // dangling
  // Exclusive creation counts a link as taken whether or not its target exists, so both planted
  // names are passed over and 2 is the first free number.
  auto written = write_new_file(folder_, "note.txt", "payload");
  ASSERT_TRUE(written) << written.error().chain_text();
  EXPECT_EQ(*written, folder_ / "note (2).txt");
  EXPECT_EQ(read_all(outside), "keep");
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing.txt"));
}

TEST_F(NewFileTest, HostileNamesLandInsideTheFolder) {
  for (const std::string& offered :
       {std::string("../escape.txt"), std::string("/tmp/abs.txt"), std::string("dir/inner.txt"),
        std::string("a\0b", 3), std::string(300, 'n') + ".bin"}) {
    auto written = write_new_file(folder_, safe_file_name(offered), "x");
    ASSERT_TRUE(written) << offered << ": " << written.error().chain_text();
    EXPECT_EQ(written->parent_path(), folder_) << offered;
    EXPECT_TRUE(std::filesystem::is_regular_file(*written));
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape.txt"));
  // Five names went in and five entries must be here: none landed elsewhere, and no two were
  // merged into one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 5);
}

TEST_F(NewFileTest, AMissingFolderIsAnError) {
  auto written = write_new_file(root_ / "absent", "a.txt", "x");
  ASSERT_FALSE(written);
  // The message carries the system's text for the failed open of the folder, before any candidate
  // name is tried.
  EXPECT_NE(written.error().message().find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace brelk::fs
