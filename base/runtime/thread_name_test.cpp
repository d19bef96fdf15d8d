/*
 * Checks the byte limit and character boundaries of shortened thread names, then that NamedThread
 * sets its name before its function runs and passes on arguments and stop requests, and that
 * unnamed threads report the kernel's name.
 */
#include "base/runtime/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>

namespace brelk::rt {
namespace {

struct TruncateCase {
  const char* name;
  std::string full;
  std::string kernel;
};

void PrintTo(const TruncateCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class TruncateThreadName : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateThreadName, KeepsAtMost15BytesOnACharacterBoundary) {
  const std::string kernel = truncate_thread_name(GetParam().full);
  EXPECT_EQ(kernel, GetParam().kernel);
  EXPECT_LE(kernel.size(), kKernelThreadNameBytes);
}

// In "cyrillic", five two-byte letters, a hyphen and two more letters make exactly 15 bytes, and
// the next byte starts a new letter, so the cut stays. In "four_byte_across_cut" the cut walks
// back from 15 over two continuation bytes to the lead byte at 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateThreadName,
    ::testing::Values(TruncateCase{"short", "brelk-worker", "brelk-worker"},
                      TruncateCase{"exactly_15", "brelk-route-abc", "brelk-route-abc"},
                      TruncateCase{"ascii_16", "brelk-camera-xyz", "brelk-camera-xy"},
                      TruncateCase{"long_ascii", "brelk-audio-capture-loop", "brelk-audio-cap"},
                      // 14 ASCII bytes then a two-byte letter: the letter would end at byte 16.
                      TruncateCase{"two_byte_across_cut", "brelk-voice-ab\xD0\xB6", "brelk-voice-ab"},
                      TruncateCase{"two_byte_at_cut", "brelk-voice-a\xD0\xB6z", "brelk-voice-a\xD0\xB6"},
                      TruncateCase{"cyrillic", "поток-звука", "поток-зв"},
                      // 13 ASCII bytes then a four-byte emoji: nothing of it fits.
                      TruncateCase{"four_byte_across_cut", "brelk-screens\xF0\x9F\x8E\xA5", "brelk-screens"},
                      TruncateCase{"empty", "", ""},
                      TruncateCase{"nul_ends_name", std::string("brelk\0tail", 10), "brelk"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(NamedThread, KernelGetsTheTruncatedNameLogsTheFullOne) {
  std::string full;
  // Room for 15 name bytes and the terminating zero.
  std::array<char, 16> kernel{};
  NamedThread thread("brelk-screen-capture", [&] {
    full = std::string(current_thread_name());
    pthread_getname_np(pthread_self(), kernel.data(), kernel.size());
  });
  // Joining first makes the thread's writes to both buffers visible here.
  thread.join();
  EXPECT_EQ(full, "brelk-screen-capture");
  EXPECT_EQ(std::string(kernel.data()), "brelk-screen-ca");
}

TEST(NamedThread, PassesTheStopTokenAndArguments) {
  int seen = 0;
  bool stop_possible = false;
  NamedThread thread(
      "brelk-args",
      [&](std::stop_token stop, std::unique_ptr<int> value) {
        seen = *value;
        // A default-constructed token would report false, so this shows the token belongs to the
        // thread's own stop source.
        stop_possible = stop.stop_possible();
      },
      std::make_unique<int>(7));
  thread.join();
  EXPECT_EQ(seen, 7);
  EXPECT_TRUE(stop_possible);
}

TEST(NamedThread, RequestStopReachesTheFunction) {
  // Declared outside the block so that it outlives the thread writing to it.
  std::atomic<bool> stopped = false;
  {
    NamedThread thread("brelk-stop", [&](std::stop_token stop) {
      // Only a stop request ends this loop; if the token did not arrive, the destructor's join
      // would hang.
      while (!stop.stop_requested()) {
        std::this_thread::yield();
      }
      stopped = true;
    });
  }  // The destructor asks it to stop and joins, as std::jthread does.
  EXPECT_TRUE(stopped);
}

TEST(CurrentThreadName, FallsBackToTheKernelName) {
  std::string name;
  // A plain jthread, since NamedThread would store a name and bypass the kernel lookup.
  std::jthread thread([&] {
    pthread_setname_np(pthread_self(), "plain-thread");
    name = std::string(current_thread_name());
  });
  thread.join();
  EXPECT_EQ(name, "plain-thread");
}

}  // namespace
}  // namespace brelk::rt
