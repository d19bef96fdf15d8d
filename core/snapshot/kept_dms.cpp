/*
 * Reuses the direct chat list between builds in three stages, each compared with what it was made
 * of: the chats, their views, and the views with notification state marked on them. When chats or
 * views come out equal, the old object is handed back, so the next stage can tell by address or
 * token that its input is the same. same_chats() therefore feeds views(), and views() feeds
 * marked(). Each of them takes the mutex only if it is free and otherwise returns its result
 * without keeping it.
 */
#include "core/snapshot/kept_dms.h"

#include <algorithm>

#include "core/snapshot/dms.h"

namespace brelk::snapshot {
namespace {

constexpr std::uint64_t kNever = ~std::uint64_t{0};

std::optional<state::MessageRecord> newest_message(const state::AppState& state, const std::string& room_id) {
  if (auto messages = state.messages.find(room_id);
      messages != state.messages.end() && !messages->second.empty()) {
    // A copy, because it is kept and compared after the state has moved on.
    return messages->second.back();
  }
  return std::nullopt;
}

struct MarkedDms {
  DmList list;
  std::uint64_t until = kNever;
};

MarkedDms mark_dms(const DmList& views, const state::NotifyRuleTable& rules, std::uint64_t now_ms) {
  MarkedDms out{.list = views, .until = kNever};
  for (std::size_t i = 0; i < views.size(); ++i) {
    const DmView& view = views[i];
    const notify::RoomNotifyState state =
        // A direct chat without a level of its own notifies of everything, whatever the account's default.
        notify::room_notify_state(rules.rules(), view.room_id, std::nullopt, true, records::Level::all,
                                  now_ms);
    // With the time at 100 and mutes ending at 150 and 130, `until` becomes 130. A mute that ended
    // at or before 100 is passed over, since it can't end again.
    if (auto rule = rules.find(view.room_id); rule != rules.end() && rule->second.muted_until > now_ms) {
      out.until = std::min(out.until, rule->second.muted_until);
    }
    // Muting zeroes the count in the marked copy only; the kept views hold the real one for when
    // the mute ends.
    const std::uint64_t unread = state.muted ? 0 : view.unread;
    // The kept views are shared: the list is copied only where an entry changes.
    if (!(state == view.notify) || unread != view.unread) {
      DmView& marked = out.list.edit()[i];
      marked.notify = state;
      marked.unread = unread;
    }
  }
  return out;
}

}  // namespace

void KeptDms::forget() {
  std::lock_guard lock(mutex_);
  chats_.reset();
  views_.reset();
  marks_.reset();
}

std::uint64_t KeptDms::views_made() const {
  std::lock_guard lock(mutex_);
  return views_made_;
}

std::uint64_t KeptDms::marks_made() const {
  std::lock_guard lock(mutex_);
  return marks_made_;
}

std::shared_ptr<const DmRooms> KeptDms::same_chats(std::shared_ptr<const DmRooms> made) {
  std::unique_lock turn(mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    return made;  // another build has the kept chats
  }
  // Equal contents also give the kept object, because views_stand() recognises the chats by
  // address alone.
  if (chats_ != nullptr && (chats_ == made || *chats_ == *made)) {
    return chats_;
  }
  chats_ = made;
  return made;
}

bool KeptDms::views_stand(const Views& kept, const state::AppState& state, const DmRooms& chats,
                          const rooms::CallMembershipTable* calls, const std::string& own_user_id) {
  // The kept views hold on to the chats and calls they were made of, so no other object can take
  // those addresses. The same chats also mean that `talking` has the length and order `newest` was
  // filled in, which the loop below relies on when it indexes both with i.
  if (kept.chats.get() != &chats || kept.calls.get() != calls || kept.own_user_id != own_user_id ||
      kept.voice_room != state.voice_room || kept.verified != state.verified_users) {
    return false;
  }
  const state::KeyChanges::Since counts = state.unread.changes().since(kept.unread_seen);
  if (counts.everything || std::ranges::any_of(counts.keys, [&](const std::string& room_id) {
        return kept.talking.contains(room_id);
      })) {
    return false;
  }
  for (std::size_t i = 0; i < chats.talking.size(); ++i) {
    if (newest_message(state, chats.entries[chats.talking[i]].room_id) != kept.newest[i]) {
      return false;
    }
  }
  return true;
}

DmList KeptDms::views(const state::AppState& state, const std::shared_ptr<const DmRooms>& chats,
                      const std::shared_ptr<const rooms::CallMembershipTable>& calls,
                      const std::string& own_user_id) {
  std::unique_lock turn(mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    return dm_views(state, *chats, *calls, own_user_id);  // another build has the kept list
  }
  if (views_ && views_stand(*views_, state, *chats, calls.get(), own_user_id)) {
    // Moves the seen point on, so count changes in rooms outside `talking` aren't gone through
    // again by the next build.
    views_->unread_seen = state.unread.changes().revision();
    return views_->list;
  }
  ++views_made_;
  Views made{.chats = chats,
             .calls = calls,
             .own_user_id = own_user_id,
             .voice_room = state.voice_room,
             .verified = state.verified_users,
             .unread_seen = state.unread.changes().revision(),
             .talking = {},
             .newest = {},
             .list = dm_views(state, *chats, *calls, own_user_id)};
  made.newest.reserve(chats->talking.size());
  for (const std::size_t at : chats->talking) {
    made.talking.insert(chats->entries[at].room_id);
    made.newest.push_back(newest_message(state, chats->entries[at].room_id));
  }
  // A list that came out the same is the kept one: what was marked of it stands.
  if (views_ && made.list.entries() == views_->list.entries()) {
    made.list = views_->list;
  }
  views_ = std::move(made);
  return views_->list;
}

DmList KeptDms::marked(const DmList& views, const state::NotifyRuleTable& rules, std::uint64_t now_ms) {
  std::unique_lock turn(mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    return mark_dms(views, rules, now_ms).list;
  }
  // An `until` of 130 means the marks hold at 129 and are made again at 130, when the mute is
  // over.
  if (marks_ && marks_->input == views.token() && now_ms < marks_->until) {
    const state::KeyChanges::Since ids = rules.changes().since(marks_->rules_seen);
    if (!ids.everything &&
        std::ranges::none_of(ids.keys, [&](const std::string& id) { return marks_->rooms.contains(id); })) {
      marks_->rules_seen = rules.changes().revision();
      return marks_->list;
    }
  }
  ++marks_made_;
  MarkedDms made = mark_dms(views, rules, now_ms);
  Marks kept{.input = views.token(),
             .rooms = {},
             .rules_seen = rules.changes().revision(),
             .until = made.until,
             .list = std::move(made.list)};
  // All listed rooms are remembered, also those without a rule, because a new rule for one of them
  // may change its marks.
  for (const DmView& view : views) {
    kept.rooms.insert(view.room_id);
  }
  marks_ = std::move(kept);
  return marks_->list;
}

}  // namespace brelk::snapshot
