#pragma once

#include <optional>
#include <string_view>

#include "platform/mediaroom/video_frame.h"

namespace brelk::mediaroom {

// How one codec travels over RTP here, and the engine elements that make and read it.
struct RtpCodec {
  std::string_view encoding_name;  // as in the SDP and the RTP caps
  int payload_type = 0;
  std::string_view payloader;
  std::string_view depayloader;
  std::string_view decoder;
  bool video = false;
  // The caps of the encoded frames between encoder and payloader, and depayloader and decoder.
  std::string_view frame_caps{};
};

inline constexpr RtpCodec kOpusRtp{"OPUS",    111,   "rtpopuspay",  "rtpopusdepay",
                                   "opusdec", false, "audio/x-opus"};

// The RTP form of a video codec; nullopt when this engine cannot send it over RTP (AV1 on GStreamer 1.22).
std::optional<RtpCodec> rtp_video_codec(VideoCodec codec);
// The codec of an RTP encoding name (any case), audio or video.
std::optional<RtpCodec> rtp_codec_named(std::string_view encoding_name);
std::optional<VideoCodec> video_codec_named(std::string_view encoding_name);

}  // namespace brelk::mediaroom
