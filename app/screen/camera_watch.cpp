/*
 * Turns a camera picture into a video frame for the watch.
 */
#include "app/screen/camera_watch.h"

#include "core/camera/call_camera.h"

namespace brelk::app {

void CameraWatchFrames::deliver(const capture::I420Buffer& picture) {
  frames_->put(camera::video_frame_of(picture, 0));
}

}  // namespace brelk::app
