#pragma once

#include "platform/capture/frame.h"

namespace brelk::camera {

// One consumer of a running camera's pictures, called on the camera's thread.
class FrameTap {
 public:
  virtual ~FrameTap() = default;
  virtual void deliver(const capture::I420Buffer& picture) = 0;
};

}  // namespace brelk::camera
