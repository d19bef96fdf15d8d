#pragma once

// What the commands of cameras and watched streams answer.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records/record.h"

namespace brelk::commands {

// A picture feed opened for the page: its id for the commands that change or stop it, and the frame
// mailbox its pictures arrive in.
struct FrameFeed {
  std::uint64_t id = 0;
  std::uint64_t mailbox = 0;

  static constexpr std::string_view record_name = "FrameFeed";
  static constexpr auto fields() {
    return std::tuple{records::required("id", &FrameFeed::id),
                      records::required("mailbox", &FrameFeed::mailbox)};
  }
};

// The camera now published in the call, with the frame size its capture reports.
struct CameraStarted {
  std::string name;
  std::string device;
  std::uint64_t width = 0;
  std::uint64_t height = 0;

  static constexpr std::string_view record_name = "CameraStarted";
  static constexpr auto fields() {
    using C = CameraStarted;
    return std::tuple{records::required("name", &C::name), records::required("device", &C::device),
                      records::required("width", &C::width), records::required("height", &C::height)};
  }
};

}  // namespace brelk::commands
