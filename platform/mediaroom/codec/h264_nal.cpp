/*
 * Splits H.264 byte streams into units, rewrites their start codes, and adds or removes escape
 * bytes. Splitting and rewriting rest on one scan for 00 00 01; escaping and unescaping are a pair
 * that undo each other.
 */
#include "platform/mediaroom/codec/h264_nal.h"

namespace brelk::mediaroom {
namespace {

// Where the next 00 00 01 begins at or after `from`, or the stream's size.
std::size_t next_start_code(std::span<const std::uint8_t> s, std::size_t from) {
  // Written as i + 2 < size because size - 2 would wrap around for streams shorter than two bytes.
  for (std::size_t i = from; i + 2 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
      return i;
  }
  return s.size();
}

}  // namespace

// The spans point into `stream`, which must outlive them. In 00 00 01 67 01 00 00 00 01 68 02 the
// second code is found at 6, and trimming the zero at 5 leaves 67 01.
std::vector<std::span<const std::uint8_t>> h264_nal_units(std::span<const std::uint8_t> stream) {
  std::vector<std::span<const std::uint8_t>> units;
  std::size_t code = next_start_code(stream, 0);
  while (code < stream.size()) {
    const std::size_t begin = code + 3;
    code = next_start_code(stream, begin);
    std::size_t end = code;
    if (code < stream.size()) {
      while (end > begin && stream[end - 1] == 0)
        --end;
    }
    // Empty units are skipped, so callers may read a unit's first byte unchecked.
    if (end > begin)
      units.push_back(stream.subspan(begin, end - begin));
  }
  return units;
}

std::vector<std::uint8_t> h264_with_long_start_codes(std::span<const std::uint8_t> stream) {
  std::vector<std::uint8_t> out;
  out.reserve(stream.size() + 16);
  for (auto unit : h264_nal_units(stream)) {
    out.insert(out.end(), kH264LongStartCode.begin(), kH264LongStartCode.end());
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

std::vector<std::uint8_t> h264_escape(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + bytes.size() / 64 + 4);
  int zeros = 0;
  for (std::uint8_t b : bytes) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      // The inserted 03 breaks the run, so counting restarts: 00 00 00 00 becomes 00 00 03 00 00.
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

std::vector<std::uint8_t> h264_unescape(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes.size() - i >= 3 && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 3) {
      out.push_back(0);
      out.push_back(0);
      // Skips the 03 without looking at what follows, so 00 00 03 03 gives back 00 00 03.
      i += 3;
    } else {
      out.push_back(bytes[i++]);
    }
  }
  return out;
}

}  // namespace brelk::mediaroom
