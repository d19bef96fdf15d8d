/*
 * Turns Matrix events into `PeopleEvent`s on one channel. Four handlers are registered on the
 * client: presence, room state, the member events of invites, and the timeline. Presence goes
 * through the shared `PresenceTable`, which decides whether an update is worth sending; voice
 * mutes and kicks are sent only if the sender's power level in the stored room state allows it.
 * Calls are accepted both as state and as encrypted timeline events, and `call_of` reads both
 * alike.
 */
#include "core/session/people_handlers.h"

#include <algorithm>
#include <set>

#include "base/text/json_read.h"
#include "core/invite_links/own_invite.h"
#include "core/rooms/space_info.h"
#include "core/rooms/store_state.h"
#include "core/session/handlers.h"
#include "core/state/app_state.h"
#include "platform/matrix/sync_context.h"

namespace brelk::session {

namespace {

using json_read::text_at;
using matrix::EventContext;
using matrix::EventKind;
using nlohmann::json;

// How old a kick may be, in milliseconds, by its `origin_server_ts`.
constexpr std::uint64_t kKickFreshMs = 60'000;

// The sender's level reaches the smaller of the kick level and 50.
bool may_moderate(matrix::Client& client, const std::string& room, const std::string& sender) {
  // Without a sync context there are no levels to read, so the answer is no.
  auto sync = client.sync_context();
  if (!sync) {
    return false;
  }
  // Levels come from the store at the time of the call, not from the event being handled, so a
  // level change must be stored before it counts here.
  rooms::StoreState state(sync->stores().state());
  return rooms::may_voice_mute(rooms::load_room_levels(state, room), sender);
}

CallEvent call_of(const std::string& room, const json& event) {
  const json& content = json_read::object_at(event, "content");
  // Filled by position: the order must match the fields of `CallEvent`, four of which are strings
  // the compiler cannot tell apart. A missing timestamp becomes 0.
  return {room,
          text_at(event, "sender"),
          text_at(content, "action"),
          text_at(content, "call_id"),
          json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0),
          json_read::is_true(content, "video")};
}

}  // namespace

void register_people_handlers(const std::shared_ptr<matrix::Client>& client,
                              rt::UnboundedSender<PeopleEvent> events,
                              std::shared_ptr<PresenceTable> presence, rt::Clock& clock) {
  // The client keeps these handlers, so a strong pointer inside them would keep the client alive
  // through itself. Handlers that need the client lock this one and do nothing once it is gone.
  const std::weak_ptr<matrix::Client> weak = client;
  on_event(*client, EventKind::presence, "",
           [events, presence, &clock](const json& event, const EventContext&) mutable {
             const json& content = json_read::object_at(event, "content");
             const std::string user = text_at(event, "sender");
             const std::optional<std::uint64_t> ago = json_read::nonneg_i64_at(content, "last_active_ago");
             PresenceEntry entry;
             entry.presence = text_at(content, "presence");
             entry.status_msg = json_read::string_at(content, "status_msg");
             if (ago) {
               const std::uint64_t now = state::now_ms(clock.system_now());
               // The event gives an age, the table keeps a point in time: at 1,700,000,000,000 an
               // age of 5,000 is stored as 1,699,999,995,000. An age beyond the clock's value
               // gives 0, as the unsigned subtraction would wrap. Without an age the field stays
               // empty.
               entry.last_active = now > *ago ? now - *ago : 0;
             }
             entry.currently_active = json_read::is_true(content, "currently_active");
             // Built before `entry` is moved into the table below. It carries the age as received,
             // not the computed time.
             PresenceChanged changed{user, entry.presence, entry.status_msg, ago, entry.currently_active};
             // The table takes the entry either way, but `put` returns true only for a new
             // presence or status message, so mere activity sends no event.
             if (presence->put(user, std::move(entry))) {
               events.send(std::move(changed));
             }
           });
  on_state(*client, "", [events, weak](const json& event, const EventContext& where) mutable {
    auto owner = weak.lock();
    if (!owner) {
      return;
    }
    static const std::set<std::string> kRoomTypes{"m.room.name",
                                                  "m.room.topic",
                                                  "m.room.member",
                                                  "m.room.avatar",
                                                  "m.space.child",
                                                  "m.room.create",
                                                  "m.room.power_levels",
                                                  "org.zorv.brelk.friend",
                                                  "org.zorv.brelk.deleted",
                                                  "org.zorv.brelk.categories",
                                                  "org.zorv.brelk.voice_limit",
                                                  "org.zorv.brelk.voice_status",
                                                  "org.matrix.msc3401.call.member"};
    const std::string type = text_at(event, "type");
    if (type == "org.zorv.brelk.voice_mute") {
      const std::string key = text_at(event, "state_key");
      // The state key names the target after a prefix: "u:@bob:localhost" gives "@bob:localhost".
      // A bare "u:" or another prefix gives an empty user, and the mute is dropped.
      const std::string user = key.size() >= 2 && key.starts_with("u:") ? key.substr(2) : "";
      const std::string sender = text_at(event, "sender");
      if (!user.empty() && may_moderate(*owner, where.room_id, sender)) {
        events.send(VoiceMute{where.room_id, user, sender, json_read::is_true(event, "content", "muted")});
      }
    } else if (kRoomTypes.contains(type)) {
      // Says only which room changed, not what in it.
      events.send(RoomChanged{where.room_id});
    } else if (type == "org.zorv.brelk.call") {
      events.send(call_of(where.room_id, event));
    }
  });
  on_event(*client, EventKind::stripped_state, "m.room.member",
           [events, weak](const json& event, const EventContext& where) mutable {
             auto owner = weak.lock();
             if (!owner) {
               return;
             }
             const auto me = owner->user_id();
             // The state key of a member event is the user it is about, so this picks the
             // account's own invite, and only in rooms whose direct-chat kind is "friend".
             if (me && text_at(event, "state_key") == *me && where.membership == "invite" &&
                 invite_links::room_dm_kind(*owner, where.room_id) == "friend") {
               std::optional<std::string> name;
               const std::string inviter = text_at(event, "sender");
               if (auto sync = owner->sync_context()) {
                 // The room is not joined yet, so the inviter's member event is looked up among
                 // the stripped state that came with the invite. The lookup may fail or find
                 // nothing; the name then stays empty and the invite is still sent.
                 auto member = sync->stores().state().state_event(where.room_id, "m.room.member", inviter,
                                                                  matrix::store::StateForm::stripped);
                 if (member && *member) {
                   if (auto display = text_at(**member, "content", "displayname"); !display.empty()) {
                     name = display;
                   }
                 }
               }
               events.send(FriendInvite{where.room_id, inviter, name});
             }
             // Sent for a friend invite too, after its `FriendInvite`, and for member events that
             // are not about this account.
             events.send(RoomChanged{where.room_id});
           });
  on_event(
      *client, EventKind::timeline, "",
      [events, weak, &clock](const json& event, const EventContext& where) mutable {
        auto owner = weak.lock();
        const std::string type = text_at(event, "type");
        if (!owner) {
          return;
        }
        // Timeline calls and kicks count only when they arrived encrypted; the same types in plain
        // text are ignored.
        if ((type != "org.zorv.brelk.call" && type != "org.zorv.brelk.voice_kick") || !where.encrypted()) {
          return;
        }
        if (type == "org.zorv.brelk.call") {
          events.send(call_of(where.room_id, event));
          return;
        }
        const std::string sender = text_at(event, "sender");
        const std::string user = text_at(event, "content", "user");
        const auto wall = clock.system_now().time_since_epoch();
        const bool before_1970 = wall.count() < 0;
        // With the clock at 1,700,000,000,000, a kick sent 59,000 ms earlier passes and one sent
        // 61,000 ms earlier does not. A missing timestamp reads as 0 and is too old. A clock set
        // before 1970 cannot measure the age, so the check is passed over.
        const bool fresh =
            before_1970 || json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0) + kKickFreshMs >=
                               state::now_ms(clock.system_now());
        // The level check comes last because it loads the room's levels from the store.
        if (user.empty() || !fresh || !may_moderate(*owner, where.room_id, sender)) {
          return;
        }
        std::optional<std::string> to;
        // Only a room id, which starts with "!", is taken as the place to move to. Anything else,
        // such as an alias, leaves `to` empty and the kick still goes out.
        if (auto target = text_at(event, "content", "to"); target.starts_with("!")) {
          to = target;
        }
        events.send(VoiceKick{where.room_id, user, sender, to});
      });
}

}  // namespace brelk::session
