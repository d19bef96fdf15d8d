#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "core/people/presence_table.h"
#include "platform/matrix/client.h"

// The people module's Matrix side: presence, room changes, calls, voice moderation and friend invites
// as `PeopleEvent`s for the people event task.
namespace brelk::session {

struct RoomChanged {
  std::string room;
};
struct PresenceChanged {
  std::string user;
  std::string presence;
  std::optional<std::string> status_msg;
  std::optional<std::uint64_t> last_active_ago;
  bool currently_active = false;
};
struct VoiceKick {
  std::string room;
  std::string user;
  std::string sender;
  std::optional<std::string> to;
};
struct VoiceMute {
  std::string room;
  std::string user;
  std::string sender;
  bool muted = false;
};
struct CallEvent {
  std::string room;
  std::string sender;
  std::string action;
  std::string call_id;
  std::uint64_t ts = 0;
  bool video = false;
};
struct FriendInvite {
  std::string room;
  std::string inviter;
  std::optional<std::string> inviter_name;
};
using PeopleEvent = std::variant<RoomChanged, PresenceChanged, VoiceKick, VoiceMute, CallEvent, FriendInvite>;

using people::PresenceEntry;
using people::PresenceTable;

// Registers the four people handlers on the client (its stores give power levels and invite state). The
// clock must outlive the client.
void register_people_handlers(const std::shared_ptr<matrix::Client>& client,
                              rt::UnboundedSender<PeopleEvent> events,
                              std::shared_ptr<PresenceTable> presence, rt::Clock& clock);

}  // namespace brelk::session
