#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/snapshot/account_source.h"

namespace brelk::snapshot {

// What builds read of one account's rooms, kept from one build to the next: a room's reads stand until
// its revision moves on. One build at a time uses it; a build that finds it in use reads for itself alone
// rather than wait.
class KeptReads {
 public:
  KeptReads() = default;
  KeptReads(const KeptReads&) = delete;
  KeptReads& operator=(const KeptReads&) = delete;
  // Drops everything kept, as when nobody is signed in any more.
  void forget();

 private:
  friend class MemoAccount;

  // What was read of one room. A build asks the same few things of every room many times over, so
  // everything of a room sits behind one look-up of its id.
  struct RoomReads {
    std::uint64_t revision = 0;
    std::uint64_t checked_in = 0;  // the build that last compared the revision
    std::optional<std::optional<RoomFacts>> facts;
    std::optional<bool> marked_direct;
    // The state events read by the build running, let go as it ends: a build after it keeps what was
    // worked out of them, and the store keeps the events.
    std::unordered_map<std::string, rooms::StateEvent> events;  // by type, '\n', state key
    std::unordered_map<std::string, rooms::StateEvents> event_lists;
    std::map<std::vector<std::string>, std::vector<MemberFacts>> members;
    // A dozen at most: a flat list is searched faster than a tree.
    using WorkedOut = std::pair<rooms::LocalState::Reading, std::shared_ptr<const void>>;
    std::vector<WorkedOut> worked_out;
    std::vector<WorkedOut> earlier;  // before the revision last moved on: kept where read again unchanged
  };

  // What was assembled of every joined room, with each room's value in its place in `joined`.
  struct Assembly {
    rooms::LocalState::Reading reading = nullptr;
    std::string within{};
    std::shared_ptr<const std::vector<std::string>> joined{};
    AccountSource::Values values{};
    std::shared_ptr<const void> made{};
    std::uint64_t checked_in = 0;  // the build that last made or kept it
    bool complete = false;         // no value is to be read again
  };

  void keep_joined(std::shared_ptr<const std::vector<std::string>> joined);

  std::mutex mutex_;
  std::weak_ptr<AccountSource> account_;
  std::uint64_t builds_ = 0;
  std::uint64_t accounts_ = 0;  // counts the accounts kept so far: a series of builds is of one
  // The source's point of writes as the last build began: rooms not written since keep their reads unasked.
  std::uint64_t written_point_ = 0;
  std::unordered_map<std::string, RoomReads> rooms_;
  std::vector<Assembly> assemblies_;
  // The joined list of the latest build that read it, each id's place in it, and the build.
  std::shared_ptr<const std::vector<std::string>> joined_;
  std::unordered_map<std::string_view, std::size_t> joined_places_;
  std::uint64_t joined_checked_in_ = 0;
  // Rooms outside the joined list (invitations) the last build read: the ones to drop when not read again.
  std::vector<std::string> others_;
  // The invitations as the latest build that asked read them, and that build.
  std::optional<std::vector<InviteFacts>> invites_;
  std::uint64_t invites_checked_in_ = 0;
};

// One build's view of an account: each room's facts, state events and member lists are read once however
// many steps ask for them; all but the state events are kept for later builds while the room's revision
// stays. The list of joined rooms is read anew by every build. A room kept from the last build whose
// revision the source says did not move on since that build began is not asked for it again; nor are the
// invitations, while every room written since is a joined one that was no invitation. Uses `kept` for its
// whole life when it is free, so it never lives across a suspension.
class MemoAccount final : public AccountSource {
 public:
  MemoAccount(std::shared_ptr<AccountSource> inner, KeptReads& kept);
  ~MemoAccount() override;
  MemoAccount(const MemoAccount&) = delete;
  MemoAccount& operator=(const MemoAccount&) = delete;

  std::string own_user_id() const override { return inner_->own_user_id(); }
  std::uint64_t room_revision(const std::string& room_id) override { return inner_->room_revision(room_id); }
  std::vector<std::string> joined_rooms() override { return *shared_joined_rooms(); }
  std::optional<bool> joined(const std::string& room_id) override { return inner_->joined(room_id); }
  std::shared_ptr<const std::vector<std::string>> shared_joined_rooms() override;
  std::optional<RoomFacts> room(const std::string& room_id) override;
  rooms::StateEvent state_event(const std::string& room_id, const std::string& type,
                                const std::string& state_key) override;
  rooms::StateEvents state_events(const std::string& room_id, const std::string& type) override;
  Result<std::vector<MemberFacts>> members(const std::string& room_id,
                                           const std::vector<std::string>& memberships) override;
  bool marked_direct(const std::string& room_id) override;
  std::shared_ptr<const void> worked_out(const std::string& room_id, Reading reading,
                                         const std::function<std::shared_ptr<const void>()>& work,
                                         SameValue same = nullptr) override;
  std::shared_ptr<const void> assembled(Reading reading, const std::string& within, const PerRoom& per_room,
                                        const Assemble& assemble) override;
  RoomsWritten rooms_written_since(std::uint64_t point) override {
    return inner_->rooms_written_since(point);
  }
  std::optional<BuildWrites> build_writes() override;
  std::vector<InviteFacts> invites() override;
  std::string recovery_state() override { return inner_->recovery_state(); }
  rt::Task<Result<std::string>> fetch_thumbnail(std::string mxc_uri, int size) override {
    return inner_->fetch_thumbnail(std::move(mxc_uri), size);
  }

 private:
  KeptReads::RoomReads& reads_of(const std::string& room_id);
  KeptReads::RoomReads& look_up(const std::string& room_id);
  KeptReads::RoomReads** joined_slot(const std::string& room_id);
  // Called before a room's state event is first kept: notes the room for `read_events_`.
  void note_events_read(KeptReads::RoomReads& reads);
  bool memberships_stand();

  std::shared_ptr<AccountSource> inner_;
  std::unique_lock<std::mutex> turn_;
  std::unique_ptr<KeptReads> alone_;  // when another build has the kept reads
  KeptReads& kept_;
  std::uint64_t build_;
  std::uint64_t account_series_ = 0;
  // Written since the last build began; none when the source cannot tell.
  std::optional<std::unordered_set<std::string>> written_;
  std::shared_ptr<const std::vector<std::string>> joined_;
  // The reads of the rooms of `joined_` by their place in it: a step that walks that list finds each room's
  // reads without a search.
  std::vector<KeptReads::RoomReads*> joined_reads_;
  bool joined_changed_ = false;      // from the last build's list
  std::vector<std::string> others_;  // rooms outside the joined list read so far
  std::pair<const std::string, KeptReads::RoomReads>* last_ = nullptr;  // the room asked for last
  // The rooms whose state events this build read: they are let go as it ends.
  std::vector<KeptReads::RoomReads*> read_events_;
  std::string key_;  // of the state event asked for last, kept so that a look-up allocates nothing
};

}  // namespace brelk::snapshot
