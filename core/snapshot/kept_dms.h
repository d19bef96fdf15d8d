#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/records/notify_rules.h"
#include "core/rooms/call_members.h"
#include "core/snapshot/channel_list.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/dm_view.h"
#include "core/state/app_state.h"

namespace brelk::snapshot {

using DmList = SharedList<DmView>;

// The direct chats' list (newest first), kept from one build to the next: the views stay the same list while
// the chats, the call table, the own call's room, the verified users, the chats' newest messages and their
// unread counts stay; the marked list stays while the views and the chats' rules stay, and until one of their
// mutes ends. A build of a record whose chats did not change copies none of them. One
// build at a time uses it; a build that finds it in use makes its own.
class KeptDms {
 public:
  KeptDms() = default;
  KeptDms(const KeptDms&) = delete;
  KeptDms& operator=(const KeptDms&) = delete;

  void forget();
  // Lists of views, and of marks, made rather than kept.
  std::uint64_t views_made() const;
  std::uint64_t marks_made() const;

  // The chats kept from the last build while `made` lists the same ones: chats made anew each build (with a
  // direct invitation pending) leave what was made of them standing.
  std::shared_ptr<const DmRooms> same_chats(std::shared_ptr<const DmRooms> made);
  // The views, unmarked (state lock held).
  DmList views(const state::AppState& state, const std::shared_ptr<const DmRooms>& chats,
               const std::shared_ptr<const rooms::CallMembershipTable>& calls,
               const std::string& own_user_id);
  // `views` with each chat's notification state from its rule; a mute strips the unread count (state lock
  // held).
  DmList marked(const DmList& views, const state::NotifyRuleTable& rules, std::uint64_t now_ms);

 private:
  struct Views {
    std::shared_ptr<const DmRooms> chats;
    std::shared_ptr<const rooms::CallMembershipTable> calls;
    std::string own_user_id;
    std::optional<std::string> voice_room;
    std::set<std::string> verified;
    std::uint64_t unread_seen = 0;
    std::unordered_set<std::string> talking;                  // the rooms of the chats talked in
    std::vector<std::optional<state::MessageRecord>> newest;  // of each of them, in the chats' order
    DmList list;
  };
  struct Marks {
    std::shared_ptr<const void> input;
    std::unordered_set<std::string> rooms;
    std::uint64_t rules_seen = 0;
    std::uint64_t until = 0;  // the first of their mutes ends then
    DmList list;
  };

  static bool views_stand(const Views& kept, const state::AppState& state, const DmRooms& chats,
                          const rooms::CallMembershipTable* calls, const std::string& own_user_id);

  mutable std::mutex mutex_;
  std::shared_ptr<const DmRooms> chats_;
  std::optional<Views> views_;
  std::optional<Marks> marks_;
  std::uint64_t views_made_ = 0;
  std::uint64_t marks_made_ = 0;
};

}  // namespace brelk::snapshot
