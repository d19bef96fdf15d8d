#pragma once

#include <map>

#include "platform/capture/capture_platform.h"

namespace brelk::screen::testing {

// A display with scripted monitors, windows and pictures; counts the grabs.
class FakeCapturePlatform final : public capture::CapturePlatform {
 public:
  std::vector<capture::MonitorEntry> monitor_list;
  std::vector<capture::WindowEntry> window_list;
  std::map<std::uint64_t, capture::Thumbnail> window_pictures;
  std::map<std::string, capture::Thumbnail> monitor_pictures;
  std::optional<capture::Thumbnail> frame;  // what a short capture gives
  bool reachable = true;
  int still_grabs = 0;
  int frame_grabs = 0;

  Result<std::vector<capture::MonitorEntry>> monitors() override {
    return reachable ? Result<std::vector<capture::MonitorEntry>>(monitor_list)
                     : fail("monitors: no display");
  }
  Result<std::vector<capture::WindowEntry>> windows() override {
    return reachable ? Result<std::vector<capture::WindowEntry>>(window_list) : fail("windows: no display");
  }
  std::optional<capture::Thumbnail> window_picture(std::uint64_t window) override {
    ++still_grabs;
    auto found = window_pictures.find(window);
    return found == window_pictures.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<capture::Thumbnail> monitor_picture(std::string_view device_name) override {
    ++still_grabs;
    auto found = monitor_pictures.find(std::string(device_name));
    return found == monitor_pictures.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<capture::Thumbnail> first_frame(capture::SourceKind, std::uint64_t,
                                                std::chrono::milliseconds) override {
    ++frame_grabs;
    return frame;
  }
};

// A picture of one grey level.
inline capture::Thumbnail grey_picture(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
  capture::Thumbnail picture{.data = std::vector<std::uint8_t>(std::size_t{width} * height * 4, level),
                             .stride = width * 4,
                             .width = width,
                             .height = height};
  return picture;
}

}  // namespace brelk::screen::testing
