/*
 * Keeps the call table between builds by narrowing what has to be looked at. table() picks the
 * path: written_rooms() when the last build can be followed and the rooms are the same,
 * all_rooms() otherwise. Both pass the rooms they visit through work_out(), cut the common time
 * span down to fit each one, and call make_table() only when the table's contents change or there
 * is none yet. The helpers take no lock themselves and rely on table() holding the mutex
 * throughout.
 */
#include "core/snapshot/kept_calls.h"

#include <algorithm>

namespace brelk::snapshot {
namespace {

using rooms::CallMembershipTable;
using rooms::StoredCallMember;

// The last time at which the memberships current at `now_ms` are all still current.
std::uint64_t first_end(const std::vector<StoredCallMember>& stored, std::uint64_t now_ms) {
  // With ends at 60 and 10, a time of 5 gives 10 and a time of 20 gives 60. If none is current the
  // maximum stays, so the span has no end.
  std::uint64_t until = std::numeric_limits<std::uint64_t>::max();
  for (const StoredCallMember& member : stored) {
    if (member.ends_at >= now_ms) {
      until = std::min(until, member.ends_at);
    }
  }
  return until;
}

}  // namespace

void KeptCalls::forget() {
  std::lock_guard lock(mutex_);
  rooms_.clear();
  table_.reset();
  // Zero means there is no build to follow, so the next one goes through all_rooms().
  written_point_ = 0;
  made_of_.clear();
  room_ids_.clear();
}

bool KeptCalls::work_out(rooms::LocalState& state, const std::string& room_id, Room& room, bool added,
                         std::uint64_t now_ms) {
  auto stored = rooms::kept_shared<&rooms::read_stored_call_members>(state, room_id);
  // An earlier time can make an ended membership current again.
  if (!added && room.stored == stored && room.from <= now_ms && now_ms <= room.until) {
    return false;
  }
  auto members = rooms::current_call_members(*stored, now_ms);
  ++rooms_worked_out_;
  const bool changed = members != room.members;
  room.members = std::move(members);
  room.stored = std::move(stored);
  room.from = now_ms;
  room.until = first_end(*room.stored, now_ms);
  return changed;
}

void KeptCalls::make_table() {
  auto table = std::make_shared<CallMembershipTable>();
  for (const auto& [room_id, room] : rooms_) {
    if (!room.members.empty()) {
      table->add_room(room_id, room.members);
    }
  }
  // A new table replaces the old one, which stays unchanged for whoever still holds it.
  table_ = std::move(table);
}

std::shared_ptr<const CallMembershipTable> KeptCalls::all_rooms(
    rooms::LocalState& state, const std::vector<const std::string*>& room_ids, std::uint64_t now_ms) {
  const std::uint64_t build = ++builds_;
  room_ids_.clear();
  from_ = 0;
  until_ = std::numeric_limits<std::uint64_t>::max();
  bool changed = table_ == nullptr;
  for (const std::string* room_id : room_ids) {
    room_ids_.push_back(*room_id);
    auto [found, added] = rooms_.try_emplace(*room_id);
    Room& room = found->second;
    room.build = build;
    // work_out() comes first in the `||` so that it runs for each room even after a change was
    // found.
    changed = work_out(state, *room_id, room, added, now_ms) || changed;
    from_ = std::max(from_, room.from);
    until_ = std::min(until_, room.until);
  }
  // Rooms without this build's number are no longer listed. Dropping one changes the table only if
  // it had members, as empty rooms are not in it.
  std::erase_if(rooms_, [&](const auto& entry) {
    if (entry.second.build == build) {
      return false;
    }
    changed = changed || !entry.second.members.empty();
    return true;
  });
  if (changed) {
    make_table();
  }
  return table_;
}

// A room's span holds the time unless the kept one, their common part, no longer does: then every room is
// looked at, and the span made anew.
std::shared_ptr<const CallMembershipTable> KeptCalls::written_rooms(rooms::LocalState& state,
                                                                    const std::vector<std::string>& written,
                                                                    std::uint64_t now_ms) {
  bool changed = false;
  // The written rooms need no separate look here: work_out() compares the stored memberships of
  // every kept room.
  if (now_ms < from_ || now_ms > until_) {
    from_ = 0;
    until_ = std::numeric_limits<std::uint64_t>::max();
    for (auto& [room_id, room] : rooms_) {
      changed = work_out(state, room_id, room, false, now_ms) || changed;
      from_ = std::max(from_, room.from);
      until_ = std::min(until_, room.until);
    }
  } else {
    for (const std::string& room_id : written) {
      // A write to a room that isn't among the kept call rooms is passed over.
      if (auto found = rooms_.find(room_id); found != rooms_.end()) {
        changed = work_out(state, room_id, found->second, false, now_ms) || changed;
        from_ = std::max(from_, found->second.from);
        until_ = std::min(until_, found->second.until);
      }
    }
  }
  if (changed) {
    make_table();
  }
  return table_;
}

std::shared_ptr<const CallMembershipTable> KeptCalls::table(AccountSource& source, const Rooms& rooms,
                                                            std::uint64_t now_ms) {
  rooms::LocalState& state = source;
  std::unique_lock turn(mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    // The temporary has its own mutex, which nobody else can hold, so this goes one level deep and
    // doesn't wait.
    KeptCalls alone;  // another build has the kept rooms
    return alone.table(source, rooms, now_ms);
  }
  // Asked before any room is read: a write after it shows in the next build's answer.
  const RoomsWritten written = source.rooms_written_since(written_point_);
  const bool follows = written_point_ != 0 && !written.everything && table_ != nullptr;
  written_point_ = written.now;
  // Held, the objects the list was made of keep their addresses their own.
  if (follows && rooms.made_of == made_of_) {
    return written_rooms(state, written.rooms, now_ms);
  }
  made_of_ = rooms.made_of;
  const std::vector<const std::string*> room_ids = rooms.list();
  // New objects can still list the same rooms in the same order, and then the short path holds.
  if (follows && std::ranges::equal(room_ids, room_ids_,
                                    [](const std::string* a, const std::string& b) { return *a == b; })) {
    return written_rooms(state, written.rooms, now_ms);
  }
  return all_rooms(state, room_ids, now_ms);
}

}  // namespace brelk::snapshot
