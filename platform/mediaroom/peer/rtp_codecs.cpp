/*
 * Answers codec lookups from one constant table of video codecs and the separate Opus constant.
 * Each lookup scans the table in order and returns a copy, whose string views point at literals
 * and so stay valid. Encoding names match whatever their case.
 */
#include "platform/mediaroom/peer/rtp_codecs.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace brelk::mediaroom {
namespace {

struct VideoEntry {
  VideoCodec codec;
  RtpCodec rtp;
};

constexpr std::array kVideo{
    VideoEntry{VideoCodec::vp8, {"VP8", 96, "rtpvp8pay", "rtpvp8depay", "vp8dec", true, "video/x-vp8"}},
    VideoEntry{VideoCodec::vp9, {"VP9", 98, "rtpvp9pay", "rtpvp9depay", "vp9dec", true, "video/x-vp9"}},
    VideoEntry{VideoCodec::h264,
               {"H264", 102, "rtph264pay", "rtph264depay", "avdec_h264", true,
                "video/x-h264,stream-format=byte-stream,alignment=au"}},
};

// The sizes must be compared first, because this std::equal reads as many characters of b as a
// has. The casts matter too: std::toupper is undefined for a negative char.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<RtpCodec> rtp_video_codec(VideoCodec codec) {
  for (const auto& e : kVideo) {
    if (e.codec == codec)
      return e.rtp;
  }
  return std::nullopt;
}

std::optional<RtpCodec> rtp_codec_named(std::string_view encoding_name) {
  if (same_name(encoding_name, kOpusRtp.encoding_name))
    return kOpusRtp;
  for (const auto& e : kVideo) {
    if (same_name(encoding_name, e.rtp.encoding_name))
      return e.rtp;
  }
  return std::nullopt;
}

// Opus has no row in the table, so "opus" gives nullopt here although rtp_codec_named finds it.
std::optional<VideoCodec> video_codec_named(std::string_view encoding_name) {
  for (const auto& e : kVideo) {
    if (same_name(encoding_name, e.rtp.encoding_name))
      return e.codec;
  }
  return std::nullopt;
}

}  // namespace brelk::mediaroom
