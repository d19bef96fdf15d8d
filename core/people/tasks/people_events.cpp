/*
 * Turns the session's people events into changes of the shared people state, page notices, desktop
 * notifications and follow-up work. run_people_events takes the events one at a time; for each it
 * copies what the handlers need out of the locked app state into an EventView and hands the event
 * to a fresh EventHandler that reads that copy. Timed or remote follow-ups are spawned on the
 * session so that they don't hold up the queue, while a voice kick is awaited in place. The
 * handler's answer decides whether a publish is requested afterwards.
 */
#include <variant>

#include "base/log/log.h"
#include "base/records/notice.h"
#include "base/records/room_id.h"
#include "base/text/text.h"
#include "core/friends/abandoned_rooms.h"
#include "core/friends/call_state.h"
#include "core/friends/dm_model.h"
#include "core/people/tasks/task_bodies.h"
#include "core/rooms/space_info.h"
#include "core/rooms/store_state.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/groups.h"
#include "core/snapshot/rooms.h"
#include "platform/matrix/sync_context.h"

namespace brelk::people {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::people";

using nlohmann::json;

// A copy taken under the lock, so handlers can read it across an await without holding the lock.
// The shared pointers keep the client and account alive for the event even if a sign-out resets
// them meanwhile. The values are as old as the start of the event.
struct EventView {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<snapshot::AccountSource> account;
  std::optional<std::string> voice_room;
  std::map<std::string, json> profiles;
  bool english = false;
  bool dnd = false;
};

// The lock ends with this coroutine. voice_kick relies on that, because it locks the same state
// again.
rt::Task<EventView> look(state::Brelk& brelk) {
  auto locked = co_await brelk->lock();
  // Filled by position, so the order must follow the fields of EventView; the profiles start empty
  // and are added below. A language other than "en" gives the Russian texts.
  EventView view{locked->client,      locked->account, locked->voice_room, {}, locked->prefs.lang == "en",
                 locked->ui_prefs.dnd};
  for (const auto& [user, profile] : locked->profiles.entries()) {
    view.profiles[user] = state::user_profile_json(profile);
  }
  co_return view;
}

void notify_desktop(PeopleTaskDeps& deps, std::string id, std::string title, std::string body,
                    const std::optional<std::string>& room) {
  shell::Notification notification{std::move(id), std::move(title), std::move(body), json::object()};
  if (room) {
    notification.extra["room"] = *room;
  }
  deps.shell.show_notification(notification);
}

// Lives for one event and refers to the loop's own variables, so it must not outlast the
// iteration. The coroutines it defines for spawning are therefore static and take their arguments
// by value: a member coroutine would keep using a handler that is already gone.
class EventHandler {
 public:
  EventHandler(PeopleTaskDeps& deps, state::Brelk& brelk, const std::weak_ptr<state::SessionTasks>& tasks,
               const EventView& view)
      : deps_(deps), brelk_(brelk), tasks_(tasks), view_(view) {}

  // Once the session's task set has gone, the work is dropped. The set is held weakly because the
  // event loop runs as a task of that set and would otherwise keep it alive.
  void spawn(rt::Task<void> task, const char* name) {
    if (auto tasks = tasks_.lock()) {
      tasks->spawn(std::move(task), name);
    }
  }

  void room_changed(const std::string& room) {
    if (!view_.client || !view_.account) {
      return;
    }
    const std::uint64_t now = state::now_ms(deps_.clock.system_now());
    // The check and the new time stamp go in one update, so two changes can't both pass for the
    // same interval. A change at exactly last_dm_refresh + kDmRefreshEveryMs still counts as too
    // early.
    const bool refresh = deps_.people.update([&](PeopleState& s) {
      if (now <= s.last_dm_refresh + kDmRefreshEveryMs) {
        return false;
      }
      s.last_dm_refresh = now;
      return true;
    });
    if (refresh) {
      spawn(refresh_later(deps_, friends::FriendsEnv{view_.client, view_.account, deps_.clock, deps_.direct}),
            "people refresh");
    }
    // Outside the interval check on purpose of order: a deletion is looked for on a room change
    // even when the refresh was skipped.
    announce_deletion(room);
  }

  void friend_request(const session::FriendInvite& invite) {
    // A blank name counts as missing: two spaces from "@bob:x" with no cached profile become
    // "bob". A usable name is passed on untrimmed.
    const std::string who = invite.inviter_name && !text::trim_white_space(*invite.inviter_name).empty()
                                ? *invite.inviter_name
                                : rooms::cached_display_name(view_.profiles, invite.inviter);
    records::emit_notice<records::NoticeCode::friend_request>(deps_.shell, {.room = invite.room, .who = who});
    // The page notice above goes out regardless; do not disturb and a shown window hold back just
    // the desktop notification.
    if (!view_.dnd && !deps_.shell.main_window_shown()) {
      notify_desktop(
          deps_, "friend-" + invite.room, view_.english ? "Friend request" : "Заявка в друзья",
          view_.english ? who + " wants to be your friend." : who + " хочет добавить вас в друзья.",
          std::nullopt);
    }
  }

  // A moderator moved the user to another voice room of the same server, or removed the user from the
  // voice room they are in.
  rt::Task<bool> voice_kick(const session::VoiceKick& kick) {
    // Each path answers false: either the kick does not concern the user's present room, or
    // publish() has been awaited here and the loop need not request another.
    const std::string me = view_.client ? servers_own_id() : "";
    // voice_room is optional and, when empty, equals no room, so a kick that comes after the user
    // left the call is dropped.
    if (kick.user != me || view_.voice_room != kick.room) {
      co_return false;
    }
    const std::string by = display_name(kick.sender);
    // A target that fails valid_move turns the kick into a plain removal. So does a move that
    // fails, in which case the page gets voice_moving first and voice_ended after it.
    if (kick.to && valid_move(kick.room, *kick.to)) {
      records::emit_notice<records::NoticeCode::voice_moving>(deps_.shell,
                                                              {.by = by, .name = room_name(*kick.to)});
      auto moved = co_await deps_.moves.move_to(*kick.to);
      if (moved) {
        records::emit_notice<records::NoticeCode::voice_moved>(
            deps_.shell, {.by = by, .to = "voice:" + *kick.to, .name = room_name(*kick.to)});
        co_await deps_.publisher.publish();
        co_return false;
      }
      LOG_WARN("voice move failed: {}", moved.error().chain_text());
    }
    // The handle is moved out under the lock and left after the lock is released, so that the wait
    // for leave_voice doesn't block others who need the state. The move also empties state->voice,
    // so later readers find no call.
    std::shared_ptr<state::VoiceSessionHandle> voice;
    {
      auto state = co_await brelk_->lock();
      ++state->join_gen;
      state->voice_room.reset();
      state->voice_conn = {};
      state->share_count = 0;
      state->alone_since.reset();
      voice = std::move(state->voice);
      deps_.shell.refresh_tray(*state);
    }
    // Without a handle there is no call to leave, but the notices below still tell the user about
    // the removal.
    if (voice) {
      co_await deps_.voice.leave_voice(std::move(voice));
    }
    records::emit_notice<records::NoticeCode::voice_ended>(deps_.shell, {.reason = "kicked", .by = by});
    // Unlike a ring or a friend request, this notification does not depend on do not disturb.
    if (!deps_.shell.main_window_shown()) {
      notify_desktop(
          deps_, "voice-kick-" + kick.room,
          view_.english ? "You were removed from the voice channel" : "Вас отключили от голосового канала",
          view_.english ? by + " removed you from the call." : by + " убрал(а) вас из разговора.",
          std::nullopt);
    }
    co_await deps_.publisher.publish();
    co_return false;
  }

  // False when the event is dropped (stale, or the own ring or cancel).
  bool call_event(const session::CallEvent& call) {
    const std::string me = view_.client ? servers_own_id() : "";
    const std::uint64_t now = state::now_ms(deps_.clock.system_now());
    // Written as a sum because the times are unsigned: with `now - call.ts`, a sender's clock
    // running ahead would wrap to a huge age and drop a fresh event. An event exactly
    // kUnansweredCallMs old still passes.
    if (call.ts + kUnansweredCallMs < now) {
      return false;
    }
    const bool from_me = call.sender == me;
    // The user's own ring and cancel have no work to do here. The own answer and decline go on,
    // because they must also stop an incoming ring in this client.
    if (from_me && (call.action == "ring" || call.action == "cancel")) {
      return false;
    }
    const bool in_room = view_.voice_room == call.room;
    const std::string who = display_name(call.sender);
    if (call.action == "ring") {
      ring(call, in_room, who, now);
    } else if (call.action == "answer" || (call.action == "cancel" && !in_room)) {
      const bool cancel = call.action == "cancel";
      const bool cleared = deps_.people.update([&](PeopleState& s) {
        // Decides whose event ends an incoming ring. One-to-one, an answer or cancel from either
        // person does. In a group rung by bob, carol's answer or cancel leaves the ring standing,
        // while bob's cancel or the user's own answer clears it.
        const bool matches =
            s.call && s.call->room == call.room && s.call->incoming &&
            (cancel ? (call.sender == s.call->peer || !s.call->group) : (!s.call->group || from_me));
        if (matches) {
          s.call.reset();
        }
        return matches;
      });
      // Missed is told when this very cancel removed a ring, so a repeated cancel, or one for a
      // call already dealt with, gives no second notice.
      if (cleared && cancel) {
        records::emit_notice<records::NoticeCode::call_missed>(deps_.shell, {.room = call.room, .who = who});
      }
    } else if (call.action == "cancel") {
      // Here the user is already in the call's room, so the cancel concerns the running call and
      // not a ring.
      hang_up_alone(call.room);
    } else if (call.action == "decline") {
      declined(call, from_me, who);
    }
    // Also reached when no record matched or the action is unknown; the cost is one publish
    // request.
    return true;
  }

 private:
  // Needs a client: the callers test view_.client first and use an empty id without one.
  std::string servers_own_id() const { return view_.client->user_id().value_or(""); }
  friends::FriendsEnv env() const {
    return friends::FriendsEnv{view_.client, view_.account, deps_.clock, deps_.direct};
  }
  std::string display_name(const std::string& user) const {
    return view_.account ? friends::user_display_name(env(), view_.profiles, user)
                         : rooms::cached_display_name(view_.profiles, user);
  }

  // `to` is a joined voice room beside `from` in one of the user's servers.
  bool valid_move(const std::string& from, const std::string& to) const {
    if (!view_.account || to == from) {
      return false;
    }
    const auto joined = snapshot::collect_joined_rooms(*view_.account, snapshot::gate_user_id());
    // Two conditions: the target is itself a joined voice room, and a single joined space lists
    // both rooms as children. Lobby and Stage under one space pass; with each in a space of its
    // own they fail.
    const bool voice_room = std::ranges::any_of(
        joined, [&](const auto& room) { return room->id == to && room->kind == "voice"; });
    return voice_room && std::ranges::any_of(joined, [&](const auto& room) {
             return room->kind == "space" &&
                    std::ranges::find(room->children, from) != room->children.end() &&
                    std::ranges::find(room->children, to) != room->children.end();
           });
  }

  // An unreadable key, a missing account, an unknown room or one without a name gives an empty
  // text, and the notice goes out with that.
  std::string room_name(const std::string& key) const {
    auto room = rooms::parse_room_arg(key);
    if (!room || !view_.account) {
      return "";
    }
    auto facts = view_.account->room(std::string(room->str()));
    return facts && facts->display_name ? *facts->display_name : "";
  }

  // A ring rings only from a direct room whose partner sent it, or a group whose member did: a member of
  // a server channel cannot make everyone's client ring.
  bool may_ring(const session::CallEvent& call) const {
    if (!view_.account) {
      return false;
    }
    // The first record with the room's id decides, so a room listed as direct is not tried as a
    // group. The account's invites feed both lists, hence the test of `joined`: a room the user
    // was merely invited to stays silent.
    for (const rooms::DmRoomEntry& record :
         snapshot::dm_room_state(*view_.account, view_.account->invites())) {
      if (record.room_id == call.room) {
        return record.joined && record.partner == call.sender;
      }
    }
    for (const snapshot::GroupRoom& group :
         snapshot::list_group_rooms(*view_.account, view_.account->invites())) {
      if (group.room_id == call.room) {
        return group.joined && std::ranges::find(group.members, call.sender) != group.members.end();
      }
    }
    return false;
  }

  void ring(const session::CallEvent& call, bool in_room, const std::string& who, std::uint64_t now) {
    // A first look that spares the title lookup and notices for a call already handled. It reads a
    // copy, so the update below has to look again.
    if (in_room || deps_.people.copy().handled_calls.contains(call.call_id) || !may_ring(call)) {
      return;
    }
    std::optional<std::string> group = friends::call_group_title(env(), view_.profiles, call.room);
    const bool rang = deps_.people.update([&](PeopleState& s) {
      // The id may have been marked as handled since the copy was read; this second look and the
      // new record belong to one update.
      if (s.handled_calls.contains(call.call_id)) {
        return false;
      }
      // Takes the place of the record held before, since the state has room for one call. `since`
      // is the local arrival time and not the sender's stamp, so clocks that differ don't shift
      // it.
      s.call = CallRecord{.room = call.room,
                          .peer = call.sender,
                          .call_id = call.call_id,
                          .group = group,
                          .since = now,
                          .incoming = true,
                          .video = call.video};
      return true;
    });
    if (!rang) {
      return;
    }
    // Sent after the record is stored, so whoever reads the people state on this notice finds the
    // call there.
    records::emit_notice<records::NoticeCode::call_ring>(
        deps_.shell, {.room = call.room, .who = who, .group = group, .video = call.video});
    if (!view_.dnd && !deps_.shell.main_window_shown()) {
      const std::string kind =
          view_.english ? (call.video ? "video call" : "call") : (call.video ? "видеозвонок" : "звонок");
      // One-to-one the title reads "bob — call"; in a group titled Team it reads "bob · Team —
      // call". The room goes along so that the notification can be tied to it.
      notify_desktop(deps_, "call-" + call.call_id, who + (group ? " · " + *group : "") + " — " + kind,
                     view_.english ? "Click to answer or decline." : "Нажмите, чтобы ответить или отклонить.",
                     call.room);
    }
  }

  void hang_up_alone(const std::string& room) {
    // Only a one-to-one call ends with the partner's cancel while the user waits alone in it.
    if (friends::call_group_title(env(), view_.profiles, room)) {
      return;
    }
    spawn(hang_up_if_alone(deps_, brelk_, room), "call ended");
  }

  // Without a voice handle the user is in no call and counts as not alone. The lock is released
  // before the cue, because ring_while_alone gets the state itself and is awaited for as long as
  // it runs.
  static rt::Task<void> hang_up_if_alone(PeopleTaskDeps deps, state::Brelk brelk, std::string room) {
    bool alone = false;
    {
      auto state = co_await brelk->lock();
      alone = state->voice && state->voice->call_facts().remote_participants.empty();
    }
    if (alone) {
      records::emit_notice<records::NoticeCode::call_ended>(deps.shell, {.room = room});
      co_await ring_while_alone(deps, std::move(brelk), std::move(room), CallTone::Ended);
    }
  }

  void declined(const session::CallEvent& call, bool from_me, const std::string& who) {
    // `none` gives no notice, `one` is a refusal within a group call that goes on, and `all` ends
    // a one-to-one call. The choice is made inside the update, the notices and the cue follow
    // outside it.
    enum class Outcome { none, one, all };
    const Outcome outcome = deps_.people.update([&](PeopleState& s) {
      if (!s.call || s.call->room != call.room) {
        return Outcome::none;
      }
      // The user declined: an incoming ring is cleared without a notice. An outgoing call is left
      // as it is.
      if (from_me) {
        if (s.call->incoming) {
          s.call.reset();
        }
        return Outcome::none;
      }
      // Someone else turning down a call that also rings here does not settle it for this user.
      if (s.call->incoming) {
        return Outcome::none;
      }
      if (s.call->group) {
        return Outcome::one;
      }
      s.call.reset();
      return Outcome::all;
    });
    if (outcome == Outcome::one) {
      records::emit_notice<records::NoticeCode::call_declined_one>(deps_.shell,
                                                                   {.room = call.room, .who = who});
    } else if (outcome == Outcome::all) {
      records::emit_notice<records::NoticeCode::call_declined>(deps_.shell, {.room = call.room, .who = who});
      spawn(ring_while_alone(deps_, brelk_, call.room, CallTone::Declined), "call declined");
    }
  }

  // Waits first, then looks for abandoned rooms, and requests a publish if it gave up at least
  // one.
  static rt::Task<void> refresh_later(PeopleTaskDeps deps, friends::FriendsEnv env) {
    co_await deps.clock.sleep_for(kDmRefreshDelay);
    // Named: g++ 12 mishandles a temporary taken straight from a co_await inside a condition.
    const auto given_up = co_await friends::give_up_abandoned_rooms(env);
    if (!given_up.empty()) {
      deps.publisher.request();
    }
  }

  // "space_deleted" or "channel_deleted" once per joined room that now carries a deletion marker; the room
  // is left.
  void announce_deletion(const std::string& room) {
    // room_changed has already made sure of the client; calling this without one would dereference
    // null.
    auto sync = view_.client->sync_context();
    if (!sync || !records::RoomId::parse(room)) {
      return;
    }
    rooms::StoreState state(sync->stores().state());
    // Tested before the room is noted as reported. In the other order, a change that comes before
    // the deletion marker would use up the one announcement.
    if (state.membership(room) != "join" || !rooms::room_is_deleted(state, room)) {
      return;
    }
    // insert answers false for a room already noted, either by an earlier announcement or by the
    // user's own delete command, so neither is told again.
    if (!deps_.deletions.insert(room)) {
      return;
    }
    auto name_event = state.state_event(room, "m.room.name", "");
    const json& name = name_event ? (*name_event)["content"]["name"] : json();
    const bool space = rooms::room_is_space(state, room);
    // The name and the kind are read from the store before the leave is started, since leaving may
    // change what the store holds.
    spawn(leave_room(view_.client, room), "leave deleted room");
    const records::RoomNoticeArgs deleted{.room = room,
                                          .name = name.is_string() ? name.get<std::string>() : ""};
    records::emit_notice(deps_.shell, space ? records::notice<records::NoticeCode::space_deleted>(deleted)
                                            : records::notice<records::NoticeCode::channel_deleted>(deleted));
  }

  static rt::Task<void> leave_room(std::shared_ptr<matrix::Client> client, std::string room) {
    (void)co_await client->leave(room);
  }

  PeopleTaskDeps& deps_;
  state::Brelk& brelk_;
  const std::weak_ptr<state::SessionTasks>& tasks_;
  const EventView& view_;
};

}  // namespace

// The arguments are taken by value because the coroutine outlives the call that made it. The loop
// ends when receive() gives no event, once the senders have gone.
rt::Task<void> run_people_events(PeopleTaskDeps deps, state::Brelk brelk,
                                 rt::UnboundedReceiver<session::PeopleEvent> events,
                                 std::weak_ptr<state::SessionTasks> tasks) {
  while (auto event = co_await events.receive()) {
    // Taken anew for each event, so a changed language, voice room or sign-in counts from the next
    // event on.
    const EventView view = co_await look(brelk);
    EventHandler handler(deps, brelk, tasks, view);
    // Events whose handler gives no answer keep this and lead to a publish request; a voice kick
    // and a call event decide for themselves.
    bool update = true;
    if (std::holds_alternative<session::PresenceChanged>(*event)) {
      deps.people.update([](PeopleState& s) { s.presence_known = true; });
    } else if (const auto* room = std::get_if<session::RoomChanged>(&*event)) {
      handler.room_changed(room->room);
    } else if (const auto* invite = std::get_if<session::FriendInvite>(&*event)) {
      handler.friend_request(*invite);
    } else if (const auto* kick = std::get_if<session::VoiceKick>(&*event)) {
      update = co_await handler.voice_kick(*kick);
    } else if (const auto* call = std::get_if<session::CallEvent>(&*event)) {
      update = handler.call_event(*call);
    }
    if (update) {
      deps.publisher.request();
    }
  }
}

}  // namespace brelk::people
