#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/camera/camera_format.h"
#include "platform/capture/frame.h"

// Raw camera frames to I420 pictures of even size (an odd last column or row is dropped, never scaled),
// BT.601 limited range. Every routine checks sizes and lengths before it touches the bytes.
namespace brelk::camera {

enum class Rgb32Order { rgba, bgra };

// One frame in the camera's pixel format and mode size; an MJPEG frame's own size wins. None when the
// frame cannot be converted (too small, too short, undecodable).
std::optional<capture::I420Buffer> decode_camera_frame(std::span<const std::uint8_t> bytes,
                                                       PixelFormat format, std::uint32_t width,
                                                       std::uint32_t height);

std::optional<capture::I420Buffer> rgb32_to_i420(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                 std::uint32_t height, Rgb32Order order);

// Chroma of each row pair averaged, halves rounded up.
std::optional<capture::I420Buffer> yuyv_to_i420(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height);

}  // namespace brelk::camera
