// Captures a 1920×1080 window whose content changes 60 times a second at 30 frames per second through
// the I420 path, for a few seconds, and prints the frames delivered per second, the capture thread's
// share of one processor core, the delay from painting to delivery (median and 95th percentile) and,
// as the reference of the same run, the time of the conversion alone per frame.
// Needs an X display (run it under scripts/with-test-services). Usage: brelk_bench_window_capture [seconds]

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/capture/capture_session.h"
#include "platform/capture/i420_converter.h"
#include "platform/capture/thread_priority.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace capture = brelk::capture;

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
// Grey levels far enough apart to be told apart after conversion; the painter cycles through them.
constexpr std::array<int, 6> kLevels = {16, 60, 104, 148, 192, 236};

// The luma limited-range value of a grey level.
int luma_of(int grey) {
  return (66 * grey + 129 * grey + 25 * grey + 128) / 256 + 16;
}

int level_index(int luma) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(kLevels.size()); ++i) {
    if (std::abs(luma_of(kLevels[i]) - luma) < std::abs(luma_of(kLevels[best]) - luma)) {
      best = i;
    }
  }
  return best;
}

// CPU time of one thread of this process, from /proc.
std::chrono::microseconds thread_cpu(std::uint32_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) {
    fields >> skip;
  }
  long long user = 0;
  long long system = 0;
  fields >> user >> system;
  return std::chrono::microseconds((user + system) * 1'000'000 / sysconf(_SC_CLK_TCK));
}

double conversion_ms_per_frame() {
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4, 0x80);
  capture::I420Converter converter;
  const capture::BgraView view{pixels, kWidth * 4, kWidth, kHeight};
  constexpr int kRounds = 60;
  const auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    if (!converter.convert(view, std::nullopt, 0)) {
      return -1;
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_capture: no X display\n");
    return 1;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
  XStoreName(display, window, "capture bench");
  XMapRaised(display, window);
  XSync(display, False);
  GC gc = XCreateGC(display, window, 0, nullptr);

  std::mutex mutex;
  std::array<Clock::time_point, kLevels.size()> painted{};
  std::vector<double> delays_ms;
  int last_level = -1;
  std::atomic<std::uint64_t> frames{0};

  auto paint = [&](int index) {
    const unsigned long grey = static_cast<unsigned long>(kLevels[index]);
    XSetForeground(display, gc, grey << 16 | grey << 8 | grey);
    XFillRectangle(display, window, gc, 0, 0, kWidth, kHeight);
    XSync(display, False);
    std::lock_guard lock(mutex);
    painted[index] = Clock::now();
  };
  paint(0);

  capture::CaptureOptions options;
  options.source_kind = capture::SourceKind::window;
  options.source_handle = window;
  options.fps = 30;
  options.mode = capture::CaptureMode::gpu;
  auto handle = capture::start_window_capture(options, [&](const capture::CaptureFrame& frame) {
    const auto* i420 = std::get_if<capture::I420Frame>(&frame);
    if (i420 == nullptr) {
      return;
    }
    const auto& planes = i420->planes;
    const int level = level_index(planes.y[planes.height / 2 * planes.stride_y + planes.width / 2]);
    const auto now = Clock::now();
    ++frames;
    std::lock_guard lock(mutex);
    if (level != last_level) {
      delays_ms.push_back(std::chrono::duration<double, std::milli>(now - painted[level]).count());
      last_level = level;
    }
  });
  if (!handle) {
    std::fprintf(stderr, "window_capture: %s\n", handle.error().chain_text().c_str());
    return 1;
  }
  std::uint32_t capture_tid = 0;
  for (const auto& thread : capture::list_thread_descriptions()) {
    if (thread.name.starts_with("brelk-wgc-capt")) {
      capture_tid = thread.id;
    }
  }

  const auto cpu_start = thread_cpu(capture_tid);
  const auto start = Clock::now();
  const std::uint64_t frames_start = frames;
  int index = 0;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    index = (index + 1) % static_cast<int>(kLevels.size());
    paint(index);
    std::this_thread::sleep_for(16ms);
  }
  const double wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu_s = std::chrono::duration<double>(thread_cpu(capture_tid) - cpu_start).count();
  const double fps = static_cast<double>(frames - frames_start) / wall_s;
  { capture::CaptureHandle stopped = std::move(*handle); }  // dropping it stops the capture

  std::vector<double> delays;
  {
    std::lock_guard lock(mutex);
    delays = delays_ms;
  }
  std::sort(delays.begin(), delays.end());
  const double median = delays.empty() ? 0 : delays[delays.size() / 2];
  const double p95 = delays.empty() ? 0 : delays[delays.size() * 95 / 100];
  std::printf(
      "window capture %ux%u at 30 fps: %.1f frames/s, capture thread %.1f%% of one core, frame delay median "
      "%.1f "
      "ms (p95 %.1f ms); reference: conversion alone %.2f ms/frame\n",
      kWidth, kHeight, fps, 100.0 * cpu_s / wall_s, median, p95, conversion_ms_per_frame());
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
