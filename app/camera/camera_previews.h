#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/camera/call_camera.h"
#include "core/camera/cameras.h"

namespace brelk::app {

// A preview that follows the call's own camera instead of opening the device a second time.
struct CallCameraTap {
  std::weak_ptr<camera::FrameTaps> taps;
  std::uint64_t id = 0;
};

// One running camera preview and the window that asked for it.
struct CameraPreview {
  std::string window;
  std::variant<camera::CameraHandle, CallCameraTap> source;
};

// The running previews by preview id (ids from 1, one per preview command, failed ones included). The
// lock is held only to take entries in or out, never while a preview stops.
class CameraPreviews {
 public:
  std::uint64_t next_id();
  void insert(std::uint64_t id, CameraPreview preview);
  std::optional<CameraPreview> take(std::uint64_t id);
  // The previews one window asked for, in id order.
  std::vector<CameraPreview> take_window(const std::string& label);
  // The previews holding a device of their own (a device opens once): the camera-on frees them.
  std::vector<CameraPreview> take_own_cameras();

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, CameraPreview> previews_;
};

}  // namespace brelk::app
