#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mediaroom/media_room.h"

// Who may receive which of this member's tracks: members on the web client only the microphone, the
// others everything; participants not named nothing.
namespace brelk::voice {

bool is_web_client(const mediaroom::Participant& participant);
std::vector<std::string> microphone_track_sids(const std::vector<mediaroom::TrackPublication>& tracks);
std::vector<mediaroom::TrackPermission> subscription_permissions(
    const std::map<std::string, mediaroom::Participant>& remote, const std::vector<std::string>& microphone);
// Sends the permissions for the known participants; a failed send is not reported.
void update_track_permissions(mediaroom::MediaRoom& room,
                              const std::map<std::string, mediaroom::Participant>& remote);

}  // namespace brelk::voice
