/*
 * Checks window listing and window thumbnails with real windows on a live X server. The first test
 * takes its stacking from the order of mapping; the second captures a window that another one
 * partly covers. Both keep one window unmapped to show that it is neither listed nor captured.
 */
#include "platform/capture/windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/capture/thumbnails.h"
#include "platform/capture/x11/test_window.h"

namespace brelk::capture {
namespace {

TEST(ListWindows, ListsShownTitledWindowsTopmostFirstWithTheirProcess) {
  testing::TestWindow lower(0, 0, 120, 80, "lower window");
  testing::TestWindow upper(30, 30, 200, 100, "upper window");
  testing::TestWindow hidden(0, 0, 50, 50, "hidden window");
  lower.show();
  // show() raises the window as it maps it, so the one shown last lies on top.
  upper.show();
  auto windows = list_windows();
  ASSERT_TRUE(windows) << windows.error().chain_text();
  auto find = [&](std::uint64_t id) { return std::ranges::find(*windows, id, &WindowEntry::id); };
  auto lower_entry = find(lower.id());
  auto upper_entry = find(upper.id());
  ASSERT_NE(lower_entry, windows->end());
  ASSERT_NE(upper_entry, windows->end());
  EXPECT_EQ(find(hidden.id()), windows->end());
  // Iterators compare by position, so the smaller one is listed earlier.
  EXPECT_LT(upper_entry, lower_entry);
  EXPECT_EQ(upper_entry->title, "upper window");
  EXPECT_EQ(upper_entry->width, 200u);
  EXPECT_EQ(upper_entry->height, 100u);
  EXPECT_EQ(upper_entry->pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(window_process(upper.id()), static_cast<std::uint32_t>(getpid()));
}

TEST(WindowThumbnail, GrabsTheWholeWindowEvenWhenCovered) {
  testing::TestWindow window(0, 0, 90, 60, "thumbnailed");
  window.show();
  // The server repaints a background by itself, so the colour does not depend on the test
  // redrawing after an exposure.
  window.set_background({10, 20, 250});
  testing::TestWindow cover(0, 0, 45, 60, "cover");
  cover.show();
  cover.fill(0, 0, 45, 60, {255, 255, 255});
  auto thumbnail = window_thumbnail(window.id());
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 90u);
  EXPECT_EQ(thumbnail->height, 60u);
  // The cover is 45 wide: x = 5 lies beneath it and x = 80 beside it, and both must show the
  // window's own colour, not white.
  for (std::uint32_t x : {5u, 80u}) {
    auto colour = testing::pixel_at(thumbnail->view(), x, 30);
    EXPECT_EQ(colour.r, 10) << x;
    EXPECT_EQ(colour.b, 250) << x;
  }
  testing::TestWindow hidden(0, 0, 50, 50, "hidden");
  EXPECT_FALSE(window_thumbnail(hidden.id()));
  EXPECT_FALSE(window_thumbnail(0));
}

}  // namespace
}  // namespace brelk::capture
