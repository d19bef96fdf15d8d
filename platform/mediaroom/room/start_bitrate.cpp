/*
 * Decides whether an SDP offer gets a start bitrate and, if so, returns the rewritten text. The
 * checks run from cheap to costly, and the first that fails leaves the offer as it is. The state
 * is only read here: setting `applied` is up to the caller.
 */
#include "platform/mediaroom/room/start_bitrate.h"

#include <array>

#include "base/log/log.h"
#include "platform/mediaroom/sdp/sdp_munges.h"

namespace brelk::mediaroom {
namespace {

constexpr std::string_view kLogTarget = "brelk_mediaroom::room";

// A plain, case-sensitive search of the whole text, not of rtpmap lines alone, so "a=tool:
// VP8/90000" matches too. The comparison after the rewrite catches such offers.
bool names_video_codec(std::string_view offer) {
  static constexpr std::array<std::string_view, 5> kCodecs = {" VP8/90000", " VP9/90000", " AV1/90000",
                                                              " H264/90000", " H265/90000"};
  for (const auto codec : kCodecs) {
    if (offer.find(codec) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

template <class T>
std::string some_or_none(const std::optional<T>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

}  // namespace

std::optional<std::string> offer_with_start_bitrate(std::string_view offer, const StartBitrateState& state) {
  if (state.applied || !names_video_codec(offer)) {
    return std::nullopt;
  }
  const auto kbps =
      start_bitrate_kbps(state.target_bps, state.target_is_screen_share, state.connection_setup);
  if (!kbps) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> setup_ms;
  if (state.connection_setup) {
    // For the log line only; the bitrate is computed from the unrounded duration.
    setup_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(*state.connection_setup).count());
  }
  LOG_INFO("Applying x-google-start-bitrate={} kbps (target_bps={}, connection_setup_ms={})", *kbps,
           some_or_none(state.target_bps), some_or_none(setup_ms));
  std::string rewritten = munge_start_bitrate(offer, *kbps);
  // A codec may be named without being mapped, which leaves nothing to rewrite. Returning none
  // keeps the caller from taking the offer for one with a start bitrate.
  if (rewritten == offer) {
    LOG_DEBUG("SDP munging produced no changes");
    return std::nullopt;
  }
  LOG_DEBUG("SDP munged successfully for video codec");
  return rewritten;
}

}  // namespace brelk::mediaroom
