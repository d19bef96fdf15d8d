/*
 * Exercises the marker and the status file against a temporary data folder that each test gets
 * anew from the fixture.
 */
#include "core/state/app_files.h"

#include <gtest/gtest.h>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"
#include "core/state/test_app_data.h"

namespace brelk::state {
namespace {

class AppFiles : public ::testing::Test {
 protected:
  testing::TempAppData data_;
};

TEST_F(AppFiles, TrayToldIsWrittenOnceAndSurvives) {
  EXPECT_EQ(mark_tray_told(), TrayToldMarker::newly_told);
  EXPECT_EQ(fs::read_file(data_.dir() / "tray-told").value(), "1");
  EXPECT_EQ(mark_tray_told(), TrayToldMarker::already_told);
}

TEST_F(AppFiles, NoFolderNoMarker) {
  // Every environment lookup now answers nothing, so no data folder can be found.
  env::ScopedSource nothing([](std::string_view) { return std::optional<std::string>(); });
  EXPECT_EQ(mark_tray_told(), TrayToldMarker::no_folder);
}

TEST_F(AppFiles, StatusRoundTripAndDefaults) {
  EXPECT_EQ(read_status_file(), "online");
  write_status_file("  dnd\n");
  // The text is stored exactly as given; trimming happens on reading.
  EXPECT_EQ(fs::read_file(*status_file_path()).value(), "  dnd\n");
  EXPECT_EQ(read_status_file(), "dnd");
  // An empty status leaves an empty file, which reads like a missing one.
  write_status_file("");
  EXPECT_EQ(read_status_file(), "online");
}

}  // namespace
}  // namespace brelk::state
