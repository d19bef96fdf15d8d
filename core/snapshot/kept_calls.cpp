#include "core/snapshot/kept_calls.h"

#include <algorithm>

namespace brelk::snapshot {
namespace {

using rooms::CallMembershipTable;
using rooms::StoredCallMember;

// The last time at which the memberships current at `now_ms` are all still current.
std::uint64_t first_end(const std::vector<StoredCallMember>& stored, std::uint64_t now_ms) {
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
  written_point_ = 0;
  room_ids_.clear();
}

bool KeptCalls::stands(AccountSource& source, const std::vector<const std::string*>& room_ids,
                       std::uint64_t now_ms) {
  // Asked before any room is read: a write after it shows in the next build's answer.
  const RoomsWritten written = source.rooms_written_since(written_point_);
  const bool follows = written_point_ != 0;
  written_point_ = written.now;
  if (!follows || written.everything || table_ == nullptr || now_ms < from_ || now_ms > until_ ||
      !std::ranges::equal(room_ids, room_ids_,
                          [](const std::string* a, const std::string& b) { return *a == b; })) {
    return false;
  }
  return std::ranges::none_of(written.rooms,
                              [&](const std::string& room_id) { return rooms_.contains(room_id); });
}

std::shared_ptr<const CallMembershipTable> KeptCalls::table(AccountSource& source,
                                                            const std::vector<const std::string*>& room_ids,
                                                            std::uint64_t now_ms) {
  rooms::LocalState& state = source;
  std::unique_lock turn(mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    KeptCalls alone;  // another build has the kept rooms
    return alone.table(source, room_ids, now_ms);
  }
  if (stands(source, room_ids, now_ms)) {
    return table_;
  }
  const std::uint64_t build = ++builds_;
  room_ids_.clear();
  from_ = 0;
  until_ = std::numeric_limits<std::uint64_t>::max();
  bool changed = table_ == nullptr;
  for (const std::string* room_id : room_ids) {
    auto stored = rooms::kept_shared<&rooms::read_stored_call_members>(state, *room_id);
    room_ids_.push_back(*room_id);
    auto [found, added] = rooms_.try_emplace(*room_id);
    Room& room = found->second;
    room.build = build;
    const auto span = [&] {
      from_ = std::max(from_, room.from);
      until_ = std::min(until_, room.until);
    };
    // An earlier time can make an ended membership current again.
    if (!added && room.stored == stored && room.from <= now_ms && now_ms <= room.until) {
      span();
      continue;
    }
    auto members = rooms::current_call_members(*stored, now_ms);
    ++rooms_worked_out_;
    changed = changed || members != room.members;
    room.members = std::move(members);
    room.stored = std::move(stored);
    room.from = now_ms;
    room.until = first_end(*room.stored, now_ms);
    span();
  }
  std::erase_if(rooms_, [&](const auto& entry) {
    if (entry.second.build == build) {
      return false;
    }
    changed = changed || !entry.second.members.empty();
    return true;
  });
  if (changed) {
    auto table = std::make_shared<CallMembershipTable>();
    for (const auto& [room_id, room] : rooms_) {
      if (!room.members.empty()) {
        table->add_room(room_id, room.members);
      }
    }
    table_ = std::move(table);
  }
  return table_;
}

}  // namespace brelk::snapshot
