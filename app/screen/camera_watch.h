#pragma once

#include <memory>

#include "core/camera/frame_tap.h"
#include "core/screen/share_feed.h"

namespace brelk::app {

// Hands the call camera's pictures to one of the user's own watches, the newest only. The watch's
// pictures end with the tap: when the watch ends or the camera goes.
class CameraWatchFrames final : public camera::FrameTap {
 public:
  explicit CameraWatchFrames(std::shared_ptr<screen::LatestFrames> frames) : frames_(std::move(frames)) {}
  ~CameraWatchFrames() override { frames_->close(); }
  CameraWatchFrames(const CameraWatchFrames&) = delete;
  CameraWatchFrames& operator=(const CameraWatchFrames&) = delete;

  void deliver(const capture::I420Buffer& picture) override;

 private:
  std::shared_ptr<screen::LatestFrames> frames_;
};

}  // namespace brelk::app
