#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/env/env.h"
#include "platform/audio/pulse/test_support.h"
#include "platform/audio/pulse_audio.h"

namespace brelk::audio::testing {

// Connects to the test sound server. Without the test services around the run (a plain ctest on a
// developer machine) the tests are skipped; under them a failure to connect fails the test.
class PulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto devices = connect_pulse_audio("brelk audio tests");
    if (!devices) {
      if (!env::flag("BRELK_TEST_SERVICES")) {
        GTEST_SKIP() << "no sound server: " << devices.error().chain_text();
      }
      FAIL() << devices.error().chain_text();
    }
    devices_ = std::move(*devices);
  }

  std::unique_ptr<AudioDevices> devices_;
};

}  // namespace brelk::audio::testing
