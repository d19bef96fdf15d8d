/*
 * Keeps running previews in an id-ordered map behind one mutex. A caller draws an id with next_id
 * and files the preview under it with insert, each under its own lock. The take methods move
 * previews out and erase their entries, so what they return is destroyed by the caller after the
 * lock is released.
 */
#include "app/camera/camera_previews.h"

namespace brelk::app {

std::uint64_t CameraPreviews::next_id() {
  std::lock_guard lock(mutex_);
  return next_id_++;
}

void CameraPreviews::insert(std::uint64_t id, CameraPreview preview) {
  std::lock_guard lock(mutex_);
  previews_.insert_or_assign(id, std::move(preview));
}

std::optional<CameraPreview> CameraPreviews::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto found = previews_.find(id);
  if (found == previews_.end()) {
    return std::nullopt;
  }
  CameraPreview preview = std::move(found->second);
  previews_.erase(found);
  return preview;
}

std::vector<CameraPreview> CameraPreviews::take_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::vector<CameraPreview> taken;
  for (auto at = previews_.begin(); at != previews_.end();) {
    if (at->second.window == label) {
      taken.push_back(std::move(at->second));
      // erase hands back the following entry, so this branch must not step again.
      at = previews_.erase(at);
    } else {
      ++at;
    }
  }
  return taken;
}

std::vector<CameraPreview> CameraPreviews::take_own_cameras() {
  std::lock_guard lock(mutex_);
  std::vector<CameraPreview> taken;
  for (auto at = previews_.begin(); at != previews_.end();) {
    // A CallCameraTap stays in the map: it holds a weak pointer and an id, no device.
    if (std::holds_alternative<camera::CameraHandle>(at->second.source)) {
      taken.push_back(std::move(at->second));
      at = previews_.erase(at);
    } else {
      ++at;
    }
  }
  return taken;
}

}  // namespace brelk::app
