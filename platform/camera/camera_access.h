#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error/error.h"
#include "platform/camera/camera_format.h"

// The camera access layer: what the capture thread asks of the system's cameras, without its types.
namespace brelk::camera {

// A camera as the system lists it: by index where the system numbers it, else by a text of its own.
struct DeviceEntry {
  std::variant<std::uint32_t, std::string> id;
  std::string name;
};

using DeviceAddress = std::variant<std::uint32_t, std::string>;

// One opened camera, used by one thread.
class CameraDevice {
 public:
  virtual ~CameraDevice() = default;
  // The modes the camera offers.
  virtual Result<std::vector<CameraFormat>> formats() = 0;
  // Asks for exactly this mode; an error when the camera keeps another.
  virtual Result<void> set_format(const CameraFormat& format) = 0;
  virtual Result<void> start_stream() = 0;
  // The mode frames come in.
  virtual Result<CameraFormat> active_format() = 0;
  // The next frame's bytes; blocks until one comes or the camera fails. None once `stop` is set.
  virtual Result<std::optional<std::vector<std::uint8_t>>> read_frame(const std::atomic<bool>& stop) = 0;
  virtual void stop_stream() = 0;
};

class CameraAccess {
 public:
  virtual ~CameraAccess() = default;
  // The video capture devices in the system's order.
  virtual Result<std::vector<DeviceEntry>> list_devices() = 0;
  // Opens a camera in a pixel format of the program's, keeping the camera's mode when it has one.
  virtual Result<std::unique_ptr<CameraDevice>> open(const DeviceAddress& address) = 0;
};

}  // namespace brelk::camera
