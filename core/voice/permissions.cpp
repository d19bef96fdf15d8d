#include "core/voice/permissions.h"

namespace brelk::voice {

bool is_web_client(const mediaroom::Participant& participant) {
  if (const auto client = participant.attributes.find("zorv.client");
      client != participant.attributes.end() && client->second == "web") {
    return true;
  }
  return participant.metadata.find(R"("client":"web")") != std::string::npos;
}

std::vector<std::string> microphone_track_sids(const std::vector<mediaroom::TrackPublication>& tracks) {
  std::vector<std::string> sids;
  for (const auto& track : tracks) {
    if (track.source == mediaroom::TrackSource::microphone) {
      sids.push_back(track.sid);
    }
  }
  return sids;
}

std::vector<mediaroom::TrackPermission> subscription_permissions(
    const std::map<std::string, mediaroom::Participant>& remote, const std::vector<std::string>& microphone) {
  std::vector<mediaroom::TrackPermission> permissions;
  for (const auto& [identity, participant] : remote) {
    const bool web = is_web_client(participant);
    permissions.push_back({.participant_identity = identity,
                           .all_tracks = !web,
                           .track_sids = web ? microphone : std::vector<std::string>{}});
  }
  return permissions;
}

void update_track_permissions(mediaroom::MediaRoom& room,
                              const std::map<std::string, mediaroom::Participant>& remote) {
  const auto microphone = microphone_track_sids(room.local_participant().tracks);
  (void)room.set_subscription_permissions(false, subscription_permissions(remote, microphone));
}

}  // namespace brelk::voice
