#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "core/camera/cameras.h"

namespace brelk::camera {

// The loop of a real camera: open, mode, stream, then read-convert-push until stopped or until the 61st
// failure in a row. The user's sentence when it ends for a failure.
std::optional<std::string> run_camera_capture(CameraAccess& access, const std::string& id,
                                              const CameraRequest& request, CameraFrameSink& sink,
                                              const std::atomic<bool>& stop, CameraTime& time);

// The test camera: the test pattern at the request's size (1280 × 720 unless a height below 720 is
// asked) and rate, paced like a device.
void run_fake_camera(const CameraRequest& request, CameraFrameSink& sink, const std::atomic<bool>& stop,
                     CameraTime& time);

}  // namespace brelk::camera
