/*
 * Turns the camera layer's devices and error texts into what the user sees. list_cameras builds
 * the entries that pick_default_camera chooses from, and error texts are searched, lower-cased,
 * for fragments that belong to a ready sentence. Neither a failed listing nor an unknown error
 * text is a failure here: the first gives no devices, the second is passed on behind a prefix.
 */
#include "core/camera/camera_list.h"

#include <array>

#include "base/env/env.h"
#include "base/log/log.h"
#include "base/text/text.h"

namespace brelk::camera {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::camera";

// Looked for as substrings of lower-cased names, so they must be lower case, and they match inside
// words: "Jobs Cam" counts as virtual through "obs".
constexpr std::array<std::string_view, 8> kVirtualWords = {"virtual",  "obs",      "snap camera", "ir camera",
                                                           "infrared", "droidcam", "manycam",     "xsplit"};

struct ErrorGroup {
  // Groups with fewer texts leave empty views at the end, which the search must skip because an
  // empty text is found in every string.
  std::array<std::string_view, 9> texts;
  std::string_view sentence;
};

// The first matching group wins, so "permission denied: device busy" counts as busy. The texts
// must be lower case.
const std::array<ErrorGroup, 3> kErrorGroups = {{
    {{"0xc00d3e85", "0xc00d3e86", "0xc00d3704", "busy", "in use", "os error 16", "locked", "preempted",
      "already"},
     "Камера занята другой программой — закройте Zoom, OBS, Teams, Skype или вкладку браузера с камерой и "
     "включите снова"},
    {{"0x80070005", "permission", "denied", "not authorized", "os error 13", "access is"},
     "Windows не даёт доступ к камере — включите: Параметры → Конфиденциальность и защита → Камера → «Доступ "
     "к "
     "камере» и «Разрешить классическим приложениям доступ к камере»"},
    {{"0xc00d3e84", "no such device", "os error 19", "not found", "disconnected"},
     "Камера отключена или не найдена — проверьте, что она подключена"},
}};

std::string id_text(const DeviceAddress& id) {
  return std::holds_alternative<std::uint32_t>(id) ? std::to_string(std::get<std::uint32_t>(id))
                                                   : std::get<std::string>(id);
}

}  // namespace

std::vector<CameraEntry> list_cameras(CameraAccess& access) {
  std::vector<CameraEntry> cameras;
  auto devices = access.list_devices();
  if (!devices) {
    LOG_DEBUG("cameras: {}", devices.error().chain_text());
  } else {
    for (const auto& device : *devices) {
      std::string name(text::trim_white_space(device.name));
      bool seen = false;
      for (const auto& camera : cameras) {
        // Compared after trimming; the later of two equal names is dropped together with its id.
        seen = seen || camera.name == name;
      }
      if (!seen) {
        cameras.push_back({id_text(device.id), std::move(name)});
      }
    }
  }
  if (env::flag("BRELK_FAKE_CAMERA")) {
    cameras.push_back({std::string(kTestCameraId), std::string(kTestCameraName)});
  }
  return cameras;
}

std::optional<CameraEntry> pick_default_camera(const std::vector<CameraEntry>& cameras) {
  if (cameras.empty()) {
    return std::nullopt;
  }
  for (const auto& camera : cameras) {
    const std::string name = text::to_lower(camera.name);
    bool marked = false;
    for (std::string_view word : kVirtualWords) {
      marked = marked || name.find(word) != std::string::npos;
    }
    if (!marked) {
      return camera;
    }
  }
  // Every name was marked; a virtual camera beats none.
  return cameras.front();
}

std::string camera_error_text(std::string_view error) {
  const std::string lower = text::to_lower(error);
  for (const auto& group : kErrorGroups) {
    for (std::string_view text : group.texts) {
      if (!text.empty() && lower.find(text) != std::string::npos) {
        return std::string(group.sentence);
      }
    }
  }
  // The original spelling, not the lowered copy.
  return "Не удалось открыть камеру: " + std::string(error);
}

std::string camera_open_error_text(const Error& error) {
  return camera_error_text(error.chain_text());
}

}  // namespace brelk::camera
