/*
 * Runs the two picture sources of a camera: a real device and a generated test pattern. Both loop
 * on the calling thread until `stop` reads true, and both hand I420 pictures to
 * push_camera_frame_paced, which decides what is delivered. The device loop also ends by itself
 * when opening, starting or a long run of failures defeats it, and then returns a sentence for the
 * user; std::nullopt means it was stopped.
 */
#include "core/camera/capture_loops.h"

#include <charconv>

#include "base/log/log.h"
#include "core/camera/format_choice.h"
#include "platform/camera/frame_conversion.h"
#include "platform/camera/test_pattern.h"

namespace brelk::camera {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::camera";
// With the pause below after each failed read, 60 tolerated failures add about 1.8 s of waiting
// before the loop gives up.
constexpr int kFailuresTolerated = 60;
constexpr auto kReadRetry = std::chrono::milliseconds(30);

// A decimal device index ("+" allowed before it), else the id as the layer's own text.
DeviceAddress address_of(const std::string& id) {
  std::string_view digits = id;
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
  }
  std::uint32_t index = 0;
  // from_chars stops at the first character that is not a digit, so the check of `end` is what
  // keeps "2abc" as text. "+2" gives index 2, and "4294967296" overflows 32 bits and stays text.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
    return index;
  }
  return id;
}

std::uint32_t even_at_least_2(std::uint64_t side) {
  // Clearing the lowest bit rounds down: 853 becomes 852.
  return side < 3 ? 2 : static_cast<std::uint32_t>(side & ~std::uint64_t{1});
}

}  // namespace

std::optional<std::string> run_camera_capture(CameraAccess& access, const std::string& id,
                                              const CameraRequest& request, CameraFrameSink& sink,
                                              const std::atomic<bool>& stop, CameraTime& time) {
  auto opened = access.open(address_of(id));
  if (!opened) {
    return camera_open_error_text(opened.error());
  }
  CameraDevice& device = **opened;
  // Choosing a mode is best effort: without a list, or when the mode is refused, the stream starts
  // in whatever mode the device has.
  if (auto modes = device.formats(); modes) {
    if (auto chosen = choose_camera_format(*modes, request.height, request.fps)) {
      if (auto set = device.set_format(*chosen); !set) {
        LOG_DEBUG("camera format {}: {}", format_text(*chosen), set.error().chain_text());
      }
    }
  }
  if (auto started = device.start_stream(); !started) {
    return camera_open_error_text(started.error());
  }
  // Read back after the start because the chosen mode may not have been set; decoding relies on
  // this format.
  auto active = device.active_format();
  if (!active) {
    device.stop_stream();
    return camera_open_error_text(active.error());
  }
  LOG_INFO("camera {}: {}", id, format_text(*active));

  int failures_in_a_row = 0;
  for (;;) {
    if (stop.load()) {
      device.stop_stream();
      return std::nullopt;
    }
    auto frame = device.read_frame(stop);
    if (!frame) {
      sink.stats->failures.fetch_add(1);
      if (++failures_in_a_row > kFailuresTolerated) {
        device.stop_stream();
        const std::string error = frame.error().chain_text();
        std::string sentence = camera_error_text(error);
        // A sentence starting with "Не удалось" ("could not") gives way to one saying that the
        // camera stopped delivering frames, with the raw error chain added. Other sentences pass
        // unchanged.
        return sentence.starts_with("Не удалось") ? "Камера перестала отдавать кадры: " + error : sentence;
      }
      time.sleep_until(time.now() + kReadRetry);
      continue;
    }
    if (!frame->has_value()) {
      continue;  // stopped while waiting
    }
    auto picture = decode_camera_frame(**frame, active->pixel, active->width, active->height);
    if (!picture) {
      sink.stats->failures.fetch_add(1);
      if (++failures_in_a_row > kFailuresTolerated) {
        device.stop_stream();
        return "Не удалось разобрать кадры камеры (" + std::string(pixel_format_name(active->pixel)) + ")";
      }
      continue;
    }
    // Read and decode failures share this count, so alternating between them still ends the loop;
    // one decoded picture clears it.
    failures_in_a_row = 0;
    push_camera_frame_paced(sink, *picture);
  }
}

void run_fake_camera(const CameraRequest& request, CameraFrameSink& sink, const std::atomic<bool>& stop,
                     CameraTime& time) {
  std::uint32_t width = 1280, height = 720;
  if (request.height >= 1 && request.height < 720) {
    height = even_at_least_2(request.height);
    // A height of 480 gives 1280 * 480 / 720 = 853, made even as 852.
    width = even_at_least_2(std::uint64_t{request.height} * 1280 / 720);
  }
  const CameraTime::Clock::duration interval =
      request.fps < 2 ? CameraTime::Clock::duration(std::chrono::seconds(1))
                      : CameraTime::Clock::duration(std::chrono::microseconds(1'000'000 / request.fps));
  auto deadline = time.now();
  for (std::uint64_t frame = 0;; ++frame) {
    if (stop.load()) {
      return;
    }
    push_camera_frame_paced(sink, make_test_frame(width, height, frame));
    // Counted from the previous deadline, not from now, so the time spent on making a picture does
    // not slow the rate.
    deadline += interval;
    const auto now = time.now();
    if (now >= deadline) {
      deadline = now;  // late: the next picture at once, no burst to catch up
    } else {
      time.sleep_until(deadline);
    }
  }
}

}  // namespace brelk::camera
