#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error/error.h"
#include "base/records/record.h"
#include "platform/camera/camera_access.h"

namespace brelk::camera {

// One camera the user can choose: the device's index as a decimal number (or the layer's own text for
// it), or "test" for the built-in test camera; and its name.
struct CameraEntry {
  std::string id;
  std::string name;
  bool operator==(const CameraEntry&) const = default;

  static constexpr std::string_view record_name = "CameraEntry";
  static constexpr auto fields() {
    return std::tuple{records::required("id", &CameraEntry::id),
                      records::required("name", &CameraEntry::name)};
  }
};

inline constexpr std::string_view kTestCameraId = "test";
inline constexpr std::string_view kTestCameraName = "Test camera";

// The system's cameras, names trimmed, the first of each name kept; the test camera last when
// BRELK_FAKE_CAMERA is set (neither empty nor "0"). A failing listing counts as no devices.
std::vector<CameraEntry> list_cameras(CameraAccess& access);

// The first camera whose name marks it as neither virtual nor infrared, else the first one.
std::optional<CameraEntry> pick_default_camera(const std::vector<CameraEntry>& cameras);

// The user's sentence for a camera layer's error text: busy, no access, not found, else the text itself
// after "Не удалось открыть камеру: ".
std::string camera_error_text(std::string_view error);
std::string camera_open_error_text(const Error& error);

inline constexpr std::string_view kNoCamera = "Камера не найдена — проверьте, что она подключена";

}  // namespace brelk::camera
