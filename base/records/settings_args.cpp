/*
 * Turns what the page sends as a voice bitrate into one of five fixed steps. The codec sorts the
 * input by JSON kind, brings numbers and numeric strings to an unsigned integer and hands that to
 * `nearest_bitrate`, while two legacy words map straight to a step. Numbers are clamped or
 * saturated and so always give a step; errors come from unreadable strings and from other kinds of
 * value.
 */
#include "base/records/settings_args.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace brelk::records {
namespace {

// Indexed by the enumerator's value, so the entries must keep the order of `VoiceBitrate`.
constexpr std::array<std::uint32_t, 5> kSteps{48, 64, 96, 128, 192};

// Unicode White_Space at `text[i]`: its length in bytes, 0 when it is something else.
std::size_t white_space_at(std::string_view text, std::size_t i) {
  // Bytes past the end read as 0, so a sequence cut short matches none of the patterns below.
  auto b = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0D))
    return 1;
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0))
    return 2;
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80)
    return 3;  // U+1680
  if (c0 == 0xE2 && b(1) == 0x80) {
    unsigned c2 = b(2);
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)
      return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F)
    return 3;  // U+205F
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80)
    return 3;  // U+3000
  return 0;
}

std::string_view trim_unicode(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = white_space_at(text, 0);
    if (n == 0)
      break;
    text.remove_prefix(n);
  }
  // From the back: find the start of the last character and test it.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    // UTF-8 continuation bytes look like 10xxxxxx; stepping back over them, within the last four
    // bytes, finds the lead byte.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
      --start;
    std::size_t n = white_space_at(text, start);
    if (n == 0 || start + n != text.size())
      break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace

std::uint32_t bitrate_kbps(VoiceBitrate step) {
  return kSteps[static_cast<std::size_t>(step)];
}

VoiceBitrate nearest_bitrate(std::uint64_t n) {
  // 160000 becomes 160, which is 32 from both 128 and 192 and so gives 128. The cap at 1000
  // changes no result, as 192 is already the nearest step there.
  if (n > 999)
    n = std::min<std::uint64_t>(n / 1000, 1000);
  std::size_t best = 0;
  std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    std::uint64_t s = kSteps[i];
    std::uint64_t d = n > s ? n - s : s - n;
    // Strictly less, so on a tie the earlier and lower step stays: 56 is 8 from both 48 and 64 and
    // gives 48.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<VoiceBitrate>(best);
}

std::string Codec<VoiceBitrate>::expecting() {
  return "voice bitrate in kbit/s (48, 64, 96, 128, 192) or a legacy \"standard\"/\"high\"";
}

Read<VoiceBitrate> Codec<VoiceBitrate>::read(const Node& n) {
  switch (n.kind) {
    case Node::Kind::unsigned_int:
      return nearest_bitrate(n.unsigned_int);
    case Node::Kind::signed_int:
      return nearest_bitrate(0);
    case Node::Kind::floating: {
      double v = std::round(std::max(n.floating, 0.0));
      // 2^64 and above saturate.
      if (!(v < 18446744073709551616.0))
        return nearest_bitrate(std::numeric_limits<std::uint64_t>::max());
      // The negated test above also catches NaN, so the cast gets a value that fits.
      return nearest_bitrate(static_cast<std::uint64_t>(v));
    }
    case Node::Kind::string: {
      std::string_view text = trim_unicode(n.string);
      if (text == "standard")
        return VoiceBitrate::kbps64;
      if (text == "high")
        return VoiceBitrate::kbps128;
      std::string_view digits = text;
      if (digits.starts_with('+'))
        digits.remove_prefix(1);
      bool ok = !digits.empty();
      std::uint64_t value = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') {
          ok = false;
          break;
        }
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tested before multiplying, so that `value * 10 + digit` cannot wrap. In
        // 18446744073709551616 the last digit 6 allows at most 1844674407370955160, and `value` is
        // already one more.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          ok = false;
          break;
        }
        value = value * 10 + digit;
      }
      if (!ok)
        return std::unexpected(ReadError{"unknown voice bitrate «" + std::string(text) + "»", n.end});
      return nearest_bitrate(value);
    }
    default:
      return std::unexpected(invalid_type(n, expecting()));
  }
}

}  // namespace brelk::records
