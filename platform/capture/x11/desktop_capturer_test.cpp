/*
 * Runs the X11 capturer against a live X server, once for a window and once for monitors.
 * LastResult supplies the callback and keeps what the latest capture_frame() reported, so a test
 * can check it straight after the call. Each test takes one capturer through several states in
 * order, and the later checks rely on the selection made earlier.
 */
#include "platform/capture/desktop_capturer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/capture/capture_session.h"
#include "platform/capture/x11/test_window.h"

namespace brelk::capture {
namespace {

using testing::pixel_at;
using testing::Rgb;
using testing::TestWindow;

// What the last capture call gave.
struct LastResult {
  std::optional<DesktopCaptureResult> result;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // -1 lies outside the range of a colour channel, so a centre that was never read can't match an
  // expected colour. Failed captures leave the last one standing.
  Rgb centre{-1, -1, -1};

  DesktopCaptureCallback callback() {
    return [this](DesktopCaptureResult got, const BgraView& frame) {
      result = got;
      width = frame.width;
      height = frame.height;
      if (got == DesktopCaptureResult::success) {
        centre = pixel_at(frame, frame.width / 2, frame.height / 2);
      }
    };
  }
};

bool same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(X11DesktopCapturer, CapturesAnApplicationWindowInsideItsFrameUntilItIsGone) {
  TestWindow frame(0, 0, 400, 300, "framed application");
  frame.show();
  frame.set_background({30, 160, 30});
  // The client is smaller than its frame, so a 200 by 100 result shows that the client was read
  // and not the 400 by 300 frame.
  const std::uint64_t client = frame.add_client(40, 30, 200, 100, "framed application", {200, 40, 40});

  // The capture session takes top-level windows only.
  CaptureOptions session;
  session.source_kind = SourceKind::window;
  session.source_handle = client;
  EXPECT_FALSE(start_window_capture(session, [](const CaptureFrame&) {}));

  auto capturer = x11_desktop_capturer(DesktopKind::window, false);
  ASSERT_TRUE(capturer) << capturer.error().chain_text();
  const auto sources = (*capturer)->sources();
  EXPECT_NE(std::ranges::find(sources, DesktopSource{.id = client, .title = "framed application"}),
            sources.end());
  EXPECT_FALSE((*capturer)->select_source(0xdead'beef));
  ASSERT_TRUE((*capturer)->select_source(client));
  LastResult last;
  (*capturer)->start(last.callback());
  (*capturer)->capture_frame();
  EXPECT_EQ(last.result, DesktopCaptureResult::success);
  EXPECT_EQ(last.width, 200u);
  EXPECT_EQ(last.height, 100u);
  EXPECT_TRUE(same(last.centre, {200, 40, 40}));

  // Hiding the frame leaves the client in existence but not viewable, which is the temporary case.
  frame.hide();
  (*capturer)->capture_frame();
  EXPECT_EQ(last.result, DesktopCaptureResult::error_temporary);
  // Destroying a window destroys its children as well, so the selected client is now gone for
  // good.
  frame.destroy();
  (*capturer)->capture_frame();
  EXPECT_EQ(last.result, DesktopCaptureResult::error_permanent);
}

TEST(X11DesktopCapturer, ListsTheMonitorsAndCapturesTheSelectedOneOrTheWholeDesktop) {
  testing::TwoMonitors two;
  auto capturer = x11_desktop_capturer(DesktopKind::screen, true);
  ASSERT_TRUE(capturer) << capturer.error().chain_text();
  const auto sources = (*capturer)->sources();
  ASSERT_GE(sources.size(), 2u);
  LastResult last;
  (*capturer)->start(last.callback());
  (*capturer)->capture_frame();  // nothing selected yet
  EXPECT_EQ(last.result, DesktopCaptureResult::success);
  EXPECT_EQ(last.width, 1920u);
  EXPECT_EQ(last.height, 1080u);

  // Found by title, since ids only number the monitors in listing order.
  auto right = std::ranges::find(sources, "brelk-right", &DesktopSource::title);
  ASSERT_NE(right, sources.end());
  // The same capturer goes from 1920 to 960 pixels wide, so a buffer kept from the first grab
  // can't serve the second.
  ASSERT_TRUE((*capturer)->select_source(right->id));
  (*capturer)->capture_frame();
  EXPECT_EQ(last.result, DesktopCaptureResult::success);
  EXPECT_EQ(last.width, 960u);
  EXPECT_EQ(last.height, 1080u);
}

}  // namespace
}  // namespace brelk::capture
