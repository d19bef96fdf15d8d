/*
 * Maps each media section's mid to the track id its msid carries. Every section of the offer is
 * scanned line by line, and sections without a mid or a track id add nothing to the map.
 */
#include "testing/mediaserver/offer_tracks.h"

#include <optional>

#include "testing/mediaserver/sdp_lines.h"

namespace brelk::mediaserver {
namespace {

// The track id of "<stream id> <track id>" (what follows "msid:"); nullopt without one.
std::optional<std::string> track_of_msid(std::string_view msid) {
  const auto space = msid.find(' ');
  if (space == std::string_view::npos)
    return std::nullopt;
  // Anything after a second space is cut off, so "- 4e45a335-a374" and "- 4e45a335-a374 more" both
  // give "4e45a335-a374".
  auto track = msid.substr(space + 1);
  track = track.substr(0, track.find(' '));
  if (track.empty())
    return std::nullopt;
  return std::string(track);
}

}  // namespace

std::map<std::string, std::string> msid_track_ids(std::string_view offer) {
  std::map<std::string, std::string> out;
  for (const auto& section : sdp_sections(offer)) {
    // The two forms are kept apart so that an "a=msid:" line wins over an "a=ssrc:" one wherever
    // each stands in the section.
    std::optional<std::string> track;
    std::optional<std::string> ssrc_track;
    for (auto line : section) {
      if (line.starts_with("a=msid:"))
        track = track_of_msid(line.substr(7));
      else if (const auto at = line.find(" msid:");
               line.starts_with("a=ssrc:") && at != std::string_view::npos)
        ssrc_track = track_of_msid(line.substr(at + 6));
    }
    const auto mid = mid_of(section);
    if (!track)
      track = ssrc_track;
    if (!mid.empty() && track)
      out[mid] = std::move(*track);
  }
  return out;
}

}  // namespace brelk::mediaserver
