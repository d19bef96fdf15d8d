#pragma once

#include <string_view>

namespace brelk::app {

// The settings self-test of the test lab (`--lab-voice-test`) is not built yet. Its set-up step says so in
// the log, so that a lab run cannot take the missing test for a passed one.
class SettingsSelftestNotBuilt final {
 public:
  void settings_selftest(std::string_view value);
};

}  // namespace brelk::app
