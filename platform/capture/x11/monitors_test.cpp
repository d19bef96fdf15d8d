/*
 * Checks monitor listing and monitor thumbnails against a live X server whose screen must be
 * 1920x1080. The first test lists the single default monitor, then splits the screen and lists
 * again; the second grabs one half by name and checks a painted pixel.
 */
#include "platform/capture/monitors.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/capture/thumbnails.h"
#include "platform/capture/x11/test_window.h"

namespace brelk::capture {
namespace {

TEST(ListMonitors, ListsEveryMonitorWithItsNumberSizeAndPrimaryFlag) {
  auto single = list_monitors();
  ASSERT_TRUE(single) << single.error().chain_text();
  ASSERT_EQ(single->size(), 1u);
  EXPECT_EQ(single->front().index, 1u);
  EXPECT_EQ(single->front().width, 1920u);
  EXPECT_EQ(single->front().height, 1080u);
  EXPECT_TRUE(single->front().primary);
  EXPECT_FALSE(single->front().device_name.empty());

  testing::TwoMonitors two;
  auto monitors = list_monitors();
  ASSERT_TRUE(monitors);
  auto left = std::ranges::find(*monitors, "brelk-left", &MonitorEntry::name);
  auto right = std::ranges::find(*monitors, "brelk-right", &MonitorEntry::name);
  ASSERT_NE(left, monitors->end());
  ASSERT_NE(right, monitors->end());
  EXPECT_TRUE(left->primary);
  EXPECT_FALSE(right->primary);
  EXPECT_EQ(right->x, 960);
  EXPECT_EQ(right->width, 960u);
  EXPECT_NE(left->index, right->index);
  // Numbers start at 1 and follow list order, so entry 0 must carry index 1.
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    EXPECT_EQ((*monitors)[i].index, i + 1);
  }
}

TEST(MonitorThumbnail, GrabsTheMonitorsAreaFoundByNameInAnyCase) {
  testing::TwoMonitors two;
  testing::TestWindow marker(960 + 10, 20, 100, 50, "marker", /*override=*/true);
  marker.show();
  marker.fill(0, 0, 100, 50, {0, 200, 100});
  auto thumbnail = monitor_thumbnail("BRELK-RIGHT");
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 960u);
  EXPECT_EQ(thumbnail->height, 1080u);
  EXPECT_EQ(thumbnail->stride, 960u * 4);
  // The marker starts at screen (970, 20), which is (10, 20) on the right monitor, so pixel (50,
  // 40) lies 40 across and 20 down inside it.
  auto colour = testing::pixel_at(thumbnail->view(), 50, 40);
  EXPECT_EQ(colour.g, 200);
  EXPECT_EQ(colour.b, 100);
  EXPECT_FALSE(monitor_thumbnail("no such monitor"));
}

}  // namespace
}  // namespace brelk::capture
