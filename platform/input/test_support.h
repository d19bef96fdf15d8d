#pragma once

// Helpers for the tests that press keys on the test display (Xvfb, from scripts/with-test-services).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/env/env.h"
#include "platform/audio/pulse/test_support.h"

namespace brelk::input::testing {

// Runs xdotool on the test display.
inline void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  ASSERT_EQ(audio::testing::run(args).status, 0);
}

// Skips a test where no display runs (a plain ctest outside the test services).
class OnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env::get("DISPLAY") && !env::flag("BRELK_TEST_SERVICES")) {
      GTEST_SKIP() << "no display";
    }
  }
};

// Values a listener's thread hands over, for a test to wait on.
template <class T>
class Seen {
 public:
  std::function<void(const T&)> handler() {
    return [this](const T& value) {
      std::lock_guard lock(mutex_);
      values_.push_back(value);
      changed_.notify_all();
    };
  }
  std::vector<T> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> values_;
};

}  // namespace brelk::input::testing
