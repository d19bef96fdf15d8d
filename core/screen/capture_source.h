#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/records/screen_share.h"
#include "platform/capture/capture_platform.h"

namespace brelk::screen {

// One screen or window offered for sharing.
struct CaptureSource {
  std::uint64_t id = 0;  // a monitor's display number, or a window's id
  std::string title;
  bool window = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;
  std::string backend;  // which capture path found it: "x11" here; "portal" sources get no thumbnail
  bool operator==(const CaptureSource&) const = default;
};

inline constexpr const char* kX11Backend = "x11";
inline constexpr const char* kPortalBackend = "portal";

// The screens (monitors in listing order) or the windows (topmost first) of the display; empty when the
// display server cannot be reached.
std::vector<CaptureSource> list_capture_sources(capture::CapturePlatform& platform, bool window);

// The source as the page receives it.
records::CaptureSource capture_source_record(const CaptureSource& source);

}  // namespace brelk::screen
