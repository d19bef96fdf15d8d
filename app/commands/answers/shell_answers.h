#pragma once

// What the commands of the program itself answer, where no lower layer declares it.

#include <string_view>
#include <tuple>

#include "base/records/record.h"

namespace brelk::commands {

// Starting with the system, read back after any change.
struct StartupChoice {
  bool enabled = false;
  bool minimized = false;

  static constexpr std::string_view record_name = "StartupChoice";
  static constexpr auto fields() {
    return std::tuple{records::required("enabled", &StartupChoice::enabled),
                      records::required("minimized", &StartupChoice::minimized)};
  }
};

}  // namespace brelk::commands
