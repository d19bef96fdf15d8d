#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelk::mediaroom {

// Who a received track belongs to and which of their tracks it is.
struct RemoteTrackId {
  std::string participant_sid;
  std::string track_sid;
  friend bool operator==(const RemoteTrackId&, const RemoteTrackId&) = default;
};

// Resolves a received track from its stream id ("<participant sid>|<track sid>"); `own_track_id` is the id
// the server's offer gave the track's media section, used when the stream id carries none. Nullopt, with
// the reason logged, when the track cannot be told apart and is dropped.
std::optional<RemoteTrackId> resolve_remote_track(std::string_view stream_id, std::string own_track_id);

}  // namespace brelk::mediaroom
