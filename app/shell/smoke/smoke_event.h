#pragma once

// The event the window smoke fixture sends its page once the page says it is ready.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records/page_event.h"
#include "base/records/record.h"

namespace brelk::app {

struct SmokeHello {
  std::string hello{};
  std::uint32_t n = 0;

  static constexpr std::string_view record_name = "SmokeHello";
  static constexpr auto fields() {
    return std::tuple{records::required("hello", &SmokeHello::hello), records::required("n", &SmokeHello::n)};
  }
};

struct SmokeEvent {
  static constexpr std::string_view name = "brelk://smoke";
  using payload = SmokeHello;
};

}  // namespace brelk::app
