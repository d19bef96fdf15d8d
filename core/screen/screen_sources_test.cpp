/*
 * Tests the picker's listing and thumbnail memory, the choice of a thumbnail's picture, and the
 * thumbnail cache, against a fake platform with a virtual clock. Grab counters show whether an
 * answer came from the cache or from a new grab, and expiry is reached by advancing the clock, not
 * by waiting. The fixture serves the ScreenSources tests; the others build their own platform,
 * clock or state.
 */
#include "core/screen/screen_sources.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/screen/desktop_capture.h"
#include "core/screen/fake_capture_platform.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;
using testing::FakeCapturePlatform;
using testing::grey_picture;

class ScreenSourcesTest : public ::testing::Test {
 protected:
  ScreenSourcesTest() {
    platform_.monitor_list = {{.name = "left",
                               .device_name = "DP-1",
                               .index = 1,
                               .x = 0,
                               .y = 0,
                               .width = 1920,
                               .height = 1080,
                               .refresh_rate = 60,
                               .primary = true},
                              {.name = "right",
                               .device_name = "DP-2",
                               .index = 2,
                               .x = 1920,
                               .y = 0,
                               .width = 1280,
                               .height = 1024,
                               .refresh_rate = 75,
                               .primary = false}};
    platform_.window_list = {{.id = 77, .title = "Editor", .width = 800, .height = 600, .pid = 4242},
                             {.id = 78, .title = "Player", .width = 640, .height = 480, .pid = std::nullopt}};
    // Only DP-1 and window 77 have a still picture; DP-2 and window 78 are left without one to
    // exercise the missing-thumbnail paths.
    platform_.monitor_pictures.emplace("DP-1", grey_picture(64, 36, 200));
    platform_.window_pictures.emplace(77, grey_picture(40, 30, 100));
  }

  rt::VirtualClock clock_;
  FakeCapturePlatform platform_;
  ScreenSources sources_{platform_, clock_};
};

TEST_F(ScreenSourcesTest, ListsScreensWithThumbnailsAndLiveMarks) {
  auto listed = sources_.collect(false, {2}, true);
  ASSERT_EQ(listed.size(), 2u);
  // The first 95 characters end right after the backend field, which keeps the long thumbnail text
  // out of the comparison.
  EXPECT_EQ(
      records::write_text(listed[0]).substr(0, 95),
      R"({"id":1,"title":"left","window":false,"width":1920,"height":1080,"primary":true,"backend":"x11")");
  ASSERT_TRUE(listed[0].thumb);
  EXPECT_TRUE(listed[0].thumb->starts_with("data:image/jpeg;base64,/9j/"));
  EXPECT_FALSE(listed[0].live);
  // DP-2 has no still picture and no frame comes: null, and remembered as a failure.
  EXPECT_FALSE(listed[1].thumb);
  EXPECT_TRUE(listed[1].live);
  EXPECT_TRUE(records::to_value(listed[1])["thumb"].is_null());
  // DP-1 was served by its still picture, so the single frame grab is the fallback for DP-2.
  EXPECT_EQ(platform_.frame_grabs, 1);
  auto failure = sources_.cache().cached(false, 2);
  // The entry itself must exist while its content is empty: that is how the cache tells a
  // remembered failure from an unknown source.
  ASSERT_TRUE(failure);
  EXPECT_FALSE(*failure);
}

TEST_F(ScreenSourcesTest, WithoutThumbsOnlyCachedOnesAreShown) {
  // An unlisted id returns before anything is stored, so no failure is cached that would spoil the
  // successful call further down.
  sources_.thumb(true, 77);  // not listed yet: nothing grabbed
  EXPECT_EQ(platform_.still_grabs, 0);
  auto first = sources_.collect(true, {}, false);
  EXPECT_FALSE(first[0].thumb);
  EXPECT_EQ(platform_.still_grabs, 0);
  ASSERT_TRUE(sources_.thumb(true, 77));
  ASSERT_TRUE(sources_.thumb(true, 77));  // within a minute: from the cache
  EXPECT_EQ(platform_.still_grabs, 1);
  auto second = sources_.collect(true, {}, false);
  EXPECT_TRUE(second[0].thumb);
  // Window 78 was never grabbed, and listing without `thumbs` does not start a grab.
  EXPECT_FALSE(second[1].thumb);
  EXPECT_TRUE(second[0].primary);
  EXPECT_FALSE(second[1].primary);
}

TEST_F(ScreenSourcesTest, ThumbsAreFoundByKindAndListingAWindowKindKeepsTheScreens) {
  sources_.collect(false, {}, false);
  sources_.collect(true, {}, false);
  // The repeated window listing clears the window entries again; screen 1 must still be found
  // afterwards.
  sources_.collect(true, {}, false);
  EXPECT_FALSE(sources_.thumb(true, 1));  // listed as a screen only
  EXPECT_TRUE(sources_.thumb(false, 1));
  EXPECT_TRUE(sources_.thumb(true, 77));
  platform_.window_list.pop_back();
  sources_.collect(true, {}, false);
  // Its thumbnail was never requested, so no cached entry can answer in place of the listing.
  EXPECT_FALSE(sources_.thumb(true, 78));  // gone from the last listing
}

TEST_F(ScreenSourcesTest, AThumbnailIsGrabbedAgainAfterAMinute) {
  sources_.collect(true, {}, false);
  sources_.thumb(true, 77);
  clock_.advance(59s);
  sources_.thumb(true, 77);
  EXPECT_EQ(platform_.still_grabs, 1);
  // This makes exactly 60 s since the grab: an entry is still valid at 59 s and already expired at
  // 60 s.
  clock_.advance(1s);
  sources_.thumb(true, 77);
  EXPECT_EQ(platform_.still_grabs, 2);
}

TEST_F(ScreenSourcesTest, AnUnreachableDisplayListsNothing) {
  platform_.reachable = false;
  // A failed listing reaches the caller as an empty list, not as an error.
  EXPECT_TRUE(sources_.collect(false, {}, true).empty());
  EXPECT_TRUE(sources_.collect(true, {}, true).empty());
}

TEST(UsablePicture, DarkPicturesAreNotUsed) {
  struct Case {
    std::uint8_t level;
    bool usable;
  };
  // The limit lies between levels 2 and 3: a picture of level 2 throughout counts as dark, one of
  // level 3 is used.
  for (const Case& c : {Case{0, false}, Case{2, false}, Case{3, true}, Case{200, true}}) {
    EXPECT_EQ(usable_picture(grey_picture(100, 50, c.level).view()), c.usable) << int(c.level);
  }
  EXPECT_FALSE(usable_picture(capture::BgraView{}));
}

CaptureSource dark_window() {
  return {.id = 5,
          .title = "dark",
          .window = true,
          .width = 40,
          .height = 30,
          .primary = true,
          .backend = kX11Backend};
}

TEST(SourceThumbnail, ADarkStillWindowGivesWayToADesktopCapturedFrameAndPortalSourcesGetNone) {
  rt::VirtualClock clock;
  FakeCapturePlatform platform;
  // Level 1 is below the usable limit, so the still picture exists but is turned down and the
  // desktop capturer is tried.
  platform.window_pictures.emplace(5, grey_picture(40, 30, 1));
  const CaptureSource window = dark_window();
  EXPECT_FALSE(source_thumbnail(platform, clock, window, 480));  // the desktop capturer does not list it
  // Source 5 is missing from the capturer's list, so the attempt ends before a frame is asked for.
  EXPECT_EQ(platform.desktop_log().captures, 0);

  platform.desktop_sources = {{.id = 4, .title = "other"}, {.id = 5, .title = "dark"}};
  platform.desktop_picture = grey_picture(40, 30, 90);
  auto jpeg = source_thumbnail(platform, clock, window, 480);
  ASSERT_TRUE(jpeg);
  // A JPEG stream begins with the byte 0xff, so this tells an encoded picture from raw level-90
  // pixels.
  EXPECT_EQ((*jpeg)[0], 0xff);
  const auto calls = platform.desktop_log();
  EXPECT_EQ(calls.kind, capture::DesktopKind::window);
  EXPECT_FALSE(calls.cursor);
  EXPECT_EQ(calls.selected, 5u);
  EXPECT_EQ(calls.captures, 1);
  EXPECT_EQ(platform.frame_grabs, 0);

  CaptureSource portal = window;
  portal.backend = kPortalBackend;
  EXPECT_FALSE(source_thumbnail(platform, clock, portal, 480));
  // Still 1 from the window above: the portal source did not cause another capture.
  EXPECT_EQ(platform.desktop_log().captures, 1);
}

TEST(SourceThumbnail, ADesktopGrabTriesThreeTimesFiftyMillisecondsApart) {
  struct Case {
    int failures;  // calls before the first good frame
    int captures;
    bool jpeg;
    std::chrono::milliseconds waited;
  };
  // With two failures, calls 0 and 1 fail and call 2 succeeds, so two pauses make 100 ms. With
  // three failures the pause also follows the last attempt, which gives 150 ms and no picture.
  for (const Case& c : {Case{0, 1, true, 0ms}, Case{2, 3, true, 100ms}, Case{3, 3, false, 150ms}}) {
    rt::VirtualClock clock;
    FakeCapturePlatform platform;
    platform.desktop_sources = {{.id = 5, .title = "dark"}};
    platform.desktop_picture = grey_picture(40, 30, 90);
    platform.desktop_script = [&c](int call) {
      return call < c.failures ? capture::DesktopCaptureResult::error_temporary
                               : capture::DesktopCaptureResult::success;
    };
    const auto start = clock.now();
    std::optional<std::vector<std::uint8_t>> jpeg;
    // The grab sleeps on the virtual clock, which moves only when this test advances it, so it
    // needs a thread of its own. `jpeg` is read only after the join.
    std::jthread grab([&] { jpeg = source_thumbnail(platform, clock, dark_window(), 480); });
    // Runs once per expected pause, the smaller of captures and failures: 0, 2 and 3 times for the
    // three cases.
    for (int sleep = 0; sleep < c.captures && c.failures > sleep; ++sleep) {
      // Advancing before the grab is asleep would move the time past a pause that has not begun,
      // and the grab would then wait for an advance that never comes.
      while (clock.sleepers() == 0) {
        std::this_thread::yield();
      }
      clock.advance(50ms);
    }
    grab.join();
    EXPECT_EQ(jpeg.has_value(), c.jpeg) << c.failures;
    EXPECT_EQ(platform.desktop_log().captures, c.captures) << c.failures;
    EXPECT_EQ(clock.now() - start, c.waited) << c.failures;
  }
}

TEST(ThumbnailCapture, AFailedCaptureKeepsTheSlotAFailedEncodingEmptiesItAGoodFrameFillsIt) {
  ThumbnailCaptureState state{.slot = std::make_shared<ThumbnailSlot>(), .max_width = 480};
  state.slot->jpeg = std::vector<std::uint8_t>{1, 2, 3};
  on_thumbnail_capture_result(state, capture::DesktopCaptureResult::error_permanent, {});
  EXPECT_EQ(state.slot->jpeg, (std::vector<std::uint8_t>{1, 2, 3}));

  // A 64×64 picture at four bytes a pixel needs 16384 bytes; with only 100 the encoding fails
  // although the capture reported success, and the old picture is dropped.
  const std::vector<std::uint8_t> short_buffer(100);
  on_thumbnail_capture_result(state, capture::DesktopCaptureResult::success,
                              capture::BgraView{short_buffer, 64 * 4, 64, 64});
  EXPECT_FALSE(state.slot->jpeg.has_value());

  const auto picture = grey_picture(40, 30, 90);
  on_thumbnail_capture_result(state, capture::DesktopCaptureResult::success, picture.view());
  ASSERT_TRUE(state.slot->jpeg.has_value());
  EXPECT_EQ(state.slot->jpeg->front(), 0xff);
}

TEST(ThumbCache, StaysBoundedForgettingExpiredEntriesFirst) {
  rt::VirtualClock clock;
  ThumbCache cache(clock);
  cache.store(false, 1, "old");
  // Past the one-minute lifetime, so the "old" entry has expired before the cache fills up.
  clock.advance(61s);
  for (std::uint64_t id = 0; id < ThumbCache::kCapacity + 10; ++id) {
    cache.store(true, id, std::nullopt);
    // The step gives the entries distinct ages, so which one is oldest is never a tie.
    clock.advance(1ms);
  }
  EXPECT_EQ(cache.size(), ThumbCache::kCapacity);
  EXPECT_FALSE(cache.cached(true, 0));  // the oldest went
  // Failures were stored, so this checks that the newest entry is present, not that it holds a
  // picture.
  EXPECT_TRUE(cache.cached(true, ThumbCache::kCapacity + 9));
}

}  // namespace
}  // namespace brelk::screen
