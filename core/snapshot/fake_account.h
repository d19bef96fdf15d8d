/*
 * Answers the questions of AccountSource from maps that a test fills through add_room, put_state,
 * put_event and the methods built on them. These writes pass through touch, which gives the room
 * the next number of one shared counter; room_revision and rooms_written_since answer from those
 * numbers. Which rooms are joined is kept apart from what is known of them, so a joined room can
 * lack data and an invited one can have state. The public counters tell a test how often the code
 * asked.
 */
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/snapshot/account_source.h"

// An in-memory account for tests and benchmarks: rooms with their facts, state events and members.
namespace brelk::snapshot::testing {

// `state` and `members` are independent: a member event put into `state` adds nothing to
// `members`, and the other way round.
struct FakeRoom {
  RoomFacts facts;
  std::map<std::pair<std::string, std::string>, rooms::StateEvent> state;  // (type, state key) -> event
  std::vector<MemberFacts> members;
  std::vector<std::string> invited;  // user ids among `members` whose membership is invite
  // Makes members() fail while the room's facts and state stay readable.
  bool member_read_fails = false;
};

class FakeAccount : public AccountSource {
 public:
  explicit FakeAccount(std::string own_user_id) : own_(std::move(own_user_id)) {}

  // The returned reference stays valid while other rooms are added, as std::map does not move its
  // elements. Adding an id again lists it twice in `order_` and overwrites its facts, but keeps
  // the state and members already there. The first room of a new account ends at revision 2: one
  // touch here and one through put_state.
  FakeRoom& add_room(const std::string& id, std::optional<std::string> create_type = std::nullopt,
                     std::optional<std::string> name = std::nullopt) {
    order_.push_back(id);
    ++joined_[id];
    touch(id);
    FakeRoom& room = rooms_[id];
    room.facts.create_type = std::move(create_type);
    room.facts.display_name = std::move(name);
    put_state(id, "m.room.create", "", {{"origin_server_ts", 0}});
    return room;
  }
  void put_state(const std::string& room, const std::string& type, const std::string& key,
                 nlohmann::json content, const std::string& sender = "@owner:x") {
    nlohmann::json event = {
        {"type", type}, {"state_key", key}, {"sender", sender}, {"content", std::move(content)}};
    // A replaced event hands its time on, so changing the content alone does not make the event
    // look newer. Looking the room up with [] creates it when it is unknown, without joining it.
    if (auto old = rooms_[room].state.find({type, key});
        old != rooms_[room].state.end() && old->second->contains("origin_server_ts")) {
      event["origin_server_ts"] = (*old->second)["origin_server_ts"];
    }
    put_event(room, type, key, std::move(event));
  }
  // Stores the event exactly as given, so the caller supplies the sender, state key and time where
  // they matter. Each write makes a new object; a reader still holding the old pointer keeps the
  // old event.
  void put_event(const std::string& room, const std::string& type, const std::string& key,
                 nlohmann::json event) {
    touch(room);
    rooms_[room].state[{type, key}] = std::make_shared<const nlohmann::json>(std::move(event));
  }
  void add_child(const std::string& space, const std::string& child,
                 std::optional<std::string> order = std::nullopt) {
    nlohmann::json content = {{"via", {"x"}}};
    if (order) {
      content["order"] = *order;
    }
    put_state(space, "m.space.child", child, std::move(content));
  }
  // The room stays among the joined ones but room() no longer knows it, which is how a joined room
  // without readable data looks.
  void forget_room(const std::string& id) {
    touch(id);
    rooms_.erase(id);
  }
  // Gone from the joined rooms as well.
  void leave_room(const std::string& id) {
    // The touch in here outlives the removal, so rooms_written_since still names a room that was
    // left.
    forget_room(id);
    std::erase(order_, id);
    joined_.erase(id);
  }
  // A room's revision moves on with the writes above; a test that changes a room's fields or its place
  // in `direct` itself, between builds that keep their reads, says so here.
  void touch(const std::string& id) {
    // The counter moves even when the room already has a revision, because the argument is
    // evaluated first; `writes_` is the new number on both paths.
    auto [at, added] = revisions_.try_emplace(id, ++writes_);
    if (!added) {
      // Drops the old number, so a room stands in `by_revision_` once, under its latest write.
      by_revision_.erase(at->second);
      at->second = writes_;
    }
    by_revision_.emplace(writes_, id);
  }
  // Throws for an unknown id. Changes made through the reference do not move the revision.
  FakeRoom& fake_room(const std::string& id) { return rooms_.at(id); }

  std::vector<std::string> direct;
  std::vector<InviteFacts> pending_invites;
  std::string recovery = "enabled";
  std::map<std::string, std::string> thumbnails;  // mxc -> bytes; a missing one fails
  int thumbnail_fetches = 0;
  // Failed reads count as well.
  int member_reads = 0;
  int invite_reads = 0;
  std::map<std::string, int> revisions_asked;  // by room
  bool tells_writes = true;                    // answers which rooms were written since a point

  std::string own_user_id() const override { return own_; }
  // 0 means never written, since the first touch gives at least 1.
  std::uint64_t room_revision(const std::string& id) override {
    ++revisions_asked[id];
    auto found = revisions_.find(id);
    return found == revisions_.end() ? 0 : found->second;
  }
  // The point itself is excluded, so passing `now` back asks for later writes alone. With A
  // written at 1, B at 2 and A again at 3, point 1 gives B and A, and point 3 gives nothing.
  RoomsWritten rooms_written_since(std::uint64_t point) override {
    RoomsWritten written{.now = writes_, .everything = !tells_writes, .rooms = {}};
    for (auto at = by_revision_.upper_bound(point); at != by_revision_.end(); ++at) {
      written.rooms.push_back(at->second);
    }
    return written;
  }
  std::vector<std::string> joined_rooms() override { return order_; }
  std::optional<bool> joined(const std::string& id) override { return joined_.contains(id); }
  std::optional<RoomFacts> room(const std::string& id) override {
    auto found = rooms_.find(id);
    return found == rooms_.end() ? std::nullopt : std::optional<RoomFacts>(found->second.facts);
  }
  rooms::StateEvent state_event(const std::string& id, const std::string& type,
                                const std::string& key) override {
    auto found = rooms_.find(id);
    if (found == rooms_.end()) {
      return nullptr;
    }
    auto event = found->second.state.find({type, key});
    return event == found->second.state.end() ? nullptr : event->second;
  }
  // The map's order makes the events come sorted by state key; an unknown room gives an empty
  // list.
  rooms::StateEvents state_events(const std::string& id, const std::string& type) override {
    rooms::StateEvents out;
    if (auto found = rooms_.find(id); found != rooms_.end()) {
      for (const auto& [key, event] : found->second.state) {
        if (key.first == type) {
          out.push_back(event);
        }
      }
    }
    return out;
  }
  Result<std::vector<MemberFacts>> members(const std::string& id,
                                           const std::vector<std::string>& memberships) override {
    ++member_reads;
    auto found = rooms_.find(id);
    if (found == rooms_.end() || found->second.member_read_fails) {
      return fail("members: unreadable");
    }
    // Of the requested memberships only invite makes a difference. With ann and bob as members and
    // bob invited, asking for join gives ann, and asking for join and invite gives both.
    const bool with_invites = std::ranges::find(memberships, "invite") != memberships.end();
    std::vector<MemberFacts> out;
    for (const auto& member : found->second.members) {
      const bool invited =
          std::ranges::find(found->second.invited, member.user_id) != found->second.invited.end();
      if (!invited || with_invites) {
        out.push_back(member);
      }
    }
    return out;
  }
  bool marked_direct(const std::string& id) override { return std::ranges::find(direct, id) != direct.end(); }
  std::vector<InviteFacts> invites() override {
    ++invite_reads;
    return pending_invites;
  }
  std::string recovery_state() override { return recovery; }
  // The address is taken by value so that the coroutine owns it across suspensions. The size is
  // ignored, and the counter includes fetches that fail.
  rt::Task<Result<std::string>> fetch_thumbnail(std::string mxc_uri, int) override {
    ++thumbnail_fetches;
    auto found = thumbnails.find(mxc_uri);
    if (found == thumbnails.end()) {
      co_return fail("thumbnail: not found");
    }
    co_return found->second;
  }

 private:
  std::string own_;
  std::vector<std::string> order_;
  std::map<std::string, FakeRoom> rooms_;
  std::uint64_t writes_ = 0;
  std::unordered_map<std::string, int> joined_;  // how often each id is in `order_`
  std::unordered_map<std::string, std::uint64_t> revisions_;
  std::map<std::uint64_t, std::string> by_revision_;  // the rooms by their revisions: who was written since
};

}  // namespace brelk::snapshot::testing
