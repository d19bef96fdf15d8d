/*
 * Runs the periodic watch over calls and voice for one signed-in session. Each tick copies what it
 * needs from the application state, ends a call that rang too long, then, while the user is in
 * voice, follows the partner's presence and the moderator's mutes. What must last between ticks
 * sits in a memory object owned by the loop, while the ringing call and the server-muted room live
 * in the shared people state. Locks are taken for short steps, so each step after the first copy
 * must expect the live state to have moved on.
 */
#include "base/records/notice.h"
#include "base/records/room_id.h"
#include "core/friends/call_state.h"
#include "core/people/tasks/task_bodies.h"
#include "core/rooms/people.h"
#include "core/rooms/space_info.h"
#include "core/rooms/store_state.h"
#include "core/servers/server_base.h"
#include "core/snapshot/rooms.h"
#include "platform/matrix/sync_context.h"

namespace brelk::people {
namespace {

using nlohmann::json;

struct WatchView {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<snapshot::AccountSource> account;
  std::shared_ptr<state::VoiceSessionHandle> voice;
  std::optional<std::string> voice_room;
  std::map<std::string, json> profiles;
};

// Everything is copied under one lock, so the members belong to the same moment. The shared
// pointers keep the client and voice session alive for the tick even if the user leaves meanwhile.
rt::Task<WatchView> look(state::Brelk& brelk) {
  auto locked = co_await brelk->lock();
  WatchView view{locked->client, locked->account, locked->voice, locked->voice_room, {}};
  for (const auto& [user, profile] : locked->profiles.entries()) {
    view.profiles[user] = state::user_profile_json(profile);
  }
  co_return view;
}

// What was last asked of the server for one participant's sound.
struct Subscription {
  // Starts as on because media rooms subscribe to everyone; an unmuted newcomer therefore causes
  // no request.
  bool on = true;
  std::vector<std::string> tracks;  // the audio tracks it was asked for
};

// What one session's watcher remembers from tick to tick.
struct WatchMemory {
  std::set<std::string> muted;  // the moderator-muted users of the last tick
  std::map<std::string, bool> direct_rooms;
  // Set once somebody else was seen in a direct room, so waiting alone for a first answer does not
  // count as a hang-up.
  std::optional<std::string> partner_room;
  int alone_ticks = 0;
  // Weak, so the memory does not keep a finished session alive.
  std::weak_ptr<state::VoiceSessionHandle> session;
  std::map<std::string, Subscription> subscribed;  // per participant identity, as last asked of the server
};

// Made anew for each tick and holds references only, so the view and the memory must outlive it.
class Watch {
 public:
  Watch(PeopleTaskDeps& deps, state::Brelk& brelk, const WatchView& view, WatchMemory& memory)
      : deps_(deps),
        brelk_(brelk),
        view_(view),
        memory_(memory),
        env_{view.client, view.account, deps.clock, deps.direct} {}

  rt::Task<void> expire() {
    const std::uint64_t now = state::now_ms(deps_.clock.system_now());
    auto expired = deps_.people.update([&](PeopleState& s) -> std::optional<CallRecord> {
      // Adding to the start time avoids the unsigned wrap that now - since would give if the clock
      // stepped back. A call whose limit falls exactly on now still has to wait for a later tick.
      if (!s.call || s.call->since + kUnansweredCallMs >= now) {
        return std::nullopt;
      }
      // Taking the call out in the same step as the test means that no other holder of this lock
      // can answer or end it in between.
      return std::exchange(s.call, std::nullopt);
    });
    if (!expired) {
      co_return;
    }
    // An unanswered incoming call just disappears; only the caller gets the notice, sends the
    // cancel and hears the tone.
    if (!expired->incoming) {
      records::emit_notice<records::NoticeCode::call_no_answer>(
          deps_.shell,
          {.room = expired->room, .who = friends::user_display_name(env_, view_.profiles, expired->peer)});
      if (auto room = rooms::parse_room_arg(expired->room)) {
        const std::string cancel = "cancel";
        (void)co_await friends::post_call_state(env_, std::string(room->str()), cancel, expired->call_id,
                                                false);
      }
      co_await ring_while_alone(deps_, brelk_, expired->room, CallTone::NoAnswer);
    }
    deps_.publisher.request();
  }

  // False when the tick ends here (the partner hung up).
  rt::Task<bool> follow_call(const std::string& room) {
    // A new voice session starts with clean counters and subscriptions. An expired weak pointer
    // gives null, which also differs from the current session.
    if (memory_.session.lock() != view_.voice) {
      memory_.session = view_.voice;
      memory_.partner_room.reset();
      memory_.alone_ticks = 0;
      memory_.subscribed.clear();
    }
    const bool someone_there = !view_.voice->call_facts().remote_participants.empty();
    if (someone_there) {
      const bool answered = deps_.people.update([&](PeopleState& s) {
        // Somebody joining answers only an outgoing call in this same room.
        if (s.call && !s.call->incoming && s.call->room == room) {
          s.call.reset();
          return true;
        }
        return false;
      });
      if (answered) {
        deps_.sounds.play(CallTone::Answered);
        deps_.diagnostic_line("brelk: call answered");
        deps_.publisher.request();
      }
    }
    if (!is_direct(room)) {
      co_return true;
    }
    if (!view_.voice->call_facts().remote_participants.empty()) {
      memory_.partner_room = room;
      // The count of empty ticks starts over whenever somebody is there, so a short dropout does
      // not end the call. After the partner leaves, the ticks count 1, 2 and so on, and the call
      // ends when the count reaches kAloneTicksToEnd.
      memory_.alone_ticks = 0;
    } else if (memory_.partner_room == room && ++memory_.alone_ticks >= kAloneTicksToEnd) {
      memory_.partner_room.reset();
      memory_.alone_ticks = 0;
      records::emit_notice<records::NoticeCode::call_ended>(deps_.shell, {.room = room});
      co_await ring_while_alone(deps_, brelk_, room, CallTone::Ended);
      // The cue may have taken the user out of voice, so the rest of the tick must not work on
      // this room.
      co_return false;
    }
    co_return true;
  }

  rt::Task<void> follow_moderator_mutes(const std::string& room) {
    if (!records::RoomId::parse(room)) {
      co_return;
    }
    auto local = servers::local_state(*view_.client);
    const std::set<std::string> muted =
        local ? rooms::voice_muted_users(*local, room) : std::set<std::string>{};
    const std::string me = servers::own_user_id(*view_.client);
    {
      auto state = co_await brelk_->lock();
      const snapshot::CallFacts facts = view_.voice->call_facts();
      for (const std::string& identity : facts.remote_participants) {
        auto user = state->participant_user_ids.find(identity);
        // An identity not yet matched to a user id stays subscribed, since nothing shows that it
        // is muted.
        const bool subscribe = user == state->participant_user_ids.end() || !muted.contains(user->second);
        // Media rooms subscribe to everyone from the start; only a change is sent. A muted member's new
        // tracks (published after the unsubscribe, or again after a rejoin) are a change too.
        const auto figures = facts.participant_states.find(identity);
        std::vector<std::string> tracks = figures == facts.participant_states.end()
                                              ? std::vector<std::string>{}
                                              : figures->second.audio_tracks;
        Subscription& applied = memory_.subscribed[identity];
        // For a muted member asked off with tracks {a}, a list of {a, b} on the next tick sends
        // the unsubscribe again. For a subscribed member, a changed list alone sends nothing.
        if (applied.on != subscribe || (!subscribe && applied.tracks != tracks)) {
          deps_.media.set_participant_subscribed(*view_.voice, identity, subscribe);
          applied = {.on = subscribe, .tracks = std::move(tracks)};
        }
      }
    }
    const bool now_muted = muted.contains(me);
    const bool was_muted = memory_.muted.contains(me);
    // Acts only on the change from unmuted to muted, so later ticks neither repeat the notice nor
    // switch the microphone off again.
    if (now_muted && !was_muted) {
      {
        auto state = co_await brelk_->lock();
        state->mic_muted = true;
        // The live session is read here, not the view's, because the user may have left voice
        // since the copy was made.
        if (state->voice) {
          state->voice->set_muted(true);
        }
      }
      deps_.people.update([&](PeopleState& s) { s.server_muted_room = room; });
      records::emit_notice<records::NoticeCode::server_muted>(deps_.shell, {.by = "moderator"});
      deps_.publisher.request();
    } else if (!now_muted && was_muted) {
      // Lifting the mute clears the marker but leaves mic_muted as it is.
      deps_.people.update([](PeopleState& s) { s.server_muted_room.reset(); });
      records::emit_notice<records::NoticeCode::server_unmuted>(deps_.shell, {});
      deps_.publisher.request();
    }
    // Somebody else's mute changes no state here, but the page still has to be refreshed.
    if (muted != memory_.muted) {
      deps_.publisher.request();
    }
    memory_.muted = muted;
  }

  void out_of_voice() {
    // Forgetting the mutes makes a rejoin while still muted count as a new mute, so the microphone
    // goes off and the notice appears again.
    memory_.muted.clear();
    const bool had = deps_.people.update(
        [](PeopleState& s) { return std::exchange(s.server_muted_room, std::nullopt).has_value(); });
    if (had) {
      deps_.publisher.request();
    }
  }

 private:
  bool is_direct(const std::string& room) {
    // The first answer for a room is kept for as long as this watcher runs, which saves the
    // lookups on later ticks.
    auto [entry, added] = memory_.direct_rooms.try_emplace(room, false);
    if (added) {
      entry->second = records::RoomId::parse(room) && servers::room_known(*view_.client, room) &&
                      snapshot::is_dm_room(*view_.account, room);
    }
    return entry->second;
  }

  PeopleTaskDeps& deps_;
  state::Brelk& brelk_;
  const WatchView& view_;
  WatchMemory& memory_;
  friends::FriendsEnv env_;
};

}  // namespace

// The dependencies and the memory live in the coroutine's own frame across its awaits. The loop
// ends at the first tick that finds no client or no account, so a new session needs its own
// watcher.
rt::Task<void> run_call_watch(PeopleTaskDeps deps, state::Brelk brelk) {
  WatchMemory memory;
  for (;;) {
    co_await deps.clock.sleep_for(kCallWatchCycle);
    const WatchView view = co_await look(brelk);
    if (!view.client || !view.account) {
      co_return;
    }
    Watch watch(deps, brelk, view, memory);
    co_await watch.expire();
    if (view.voice && view.voice_room) {
      // Mutes are followed only if the call step did not end the tick.
      if (co_await watch.follow_call(*view.voice_room)) {
        co_await watch.follow_moderator_mutes(*view.voice_room);
      }
    } else {
      watch.out_of_voice();
    }
  }
}

}  // namespace brelk::people
