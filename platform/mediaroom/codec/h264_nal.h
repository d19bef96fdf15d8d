#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brelk::mediaroom {

// The NAL units of an H.264 Annex B byte stream, each without its start code (00 00 01 or
// 00 00 00 01). Bytes before the first start code belong to no unit and are left out. Zero bytes
// before a start code are padding and leave the unit before it; the last unit runs to the end, since
// an encrypted one may end in a zero byte.
std::vector<std::span<const std::uint8_t>> h264_nal_units(std::span<const std::uint8_t> stream);

inline int h264_nal_type(std::uint8_t header) {
  return header & 0x1f;
}
inline constexpr int kH264Slice = 1;
inline constexpr int kH264IdrSlice = 5;

inline constexpr std::array<std::uint8_t, 4> kH264LongStartCode{0, 0, 0, 1};

// The stream again with a four-byte start code before every unit (the form receivers rebuild).
std::vector<std::uint8_t> h264_with_long_start_codes(std::span<const std::uint8_t> stream);

// Emulation prevention: inserts 03 after every two zero bytes that a byte of 00..03 follows, so that
// no start code appears inside the bytes; and removes it again.
std::vector<std::uint8_t> h264_escape(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> h264_unescape(std::span<const std::uint8_t> bytes);

}  // namespace brelk::mediaroom
