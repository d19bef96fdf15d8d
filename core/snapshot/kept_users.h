#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/snapshot/account_source.h"
#include "core/snapshot/channels.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/groups.h"
#include "core/snapshot/people_view.h"
#include "core/snapshot/pictures.h"
#include "core/snapshot/profiles.h"
#include "core/snapshot/user_stub.h"
#include "core/state/app_state.h"

namespace brelk::snapshot {

// What one build makes the record's users of: the user cache's entries, the stubs of the people the
// servers and the own call name, the direct and group chats, the members' names and avatars, and presence.
struct UserSources {
  std::shared_ptr<const UserTable> cached;
  std::string own_user_id;
  std::shared_ptr<const ListedRooms> listed;  // the rooms the servers' people were found in
  UserTable server_stubs;
  UserTable call_stubs;
  std::shared_ptr<const DmRooms> dms;
  std::shared_ptr<const std::vector<GroupRoom>> groups;
  std::shared_ptr<const MemberProfiles> profiles;
  PeopleFacts people;
};

// The record's users as one shared table, kept from one build to the next while everything it is made of
// stays (the same shared pieces, the user cache's and the pictures' revisions): a build after a change that
// concerns nobody's entry costs no walk over the users. Builds that overlap each make their own.
class KeptUsers {
 public:
  KeptUsers() = default;
  KeptUsers(const KeptUsers&) = delete;
  KeptUsers& operator=(const KeptUsers&) = delete;

  // Drops everything kept, as when nobody is signed in any more.
  void forget();
  // Tables made rather than kept.
  std::uint64_t tables_made() const;
  // Tables of the servers' people's stubs made rather than kept.
  std::uint64_t server_stubs_made() const;

  // The user cache's entries: the kept copy while the cache's revision stays (state lock held).
  std::shared_ptr<const UserTable> cached(const std::shared_ptr<AccountSource>& account,
                                          const state::WrittenMap<state::UserProfile>& cache);
  // The stubs of the servers' people, the members of the spaces among `listed`: as the last table found them
  // while the servers name the same people, else made for them.
  UserTable server_stubs(const std::shared_ptr<const ListedRooms>& listed);
  // The table (state lock held). The avatars not cached yet go to `pictures`' fetches, in the order of the
  // ids, kept table or not.
  std::shared_ptr<const UserTable> table(UserSources sources, PictureLookup& pictures);

 private:
  // What the kept table was made of.
  struct Made {
    std::shared_ptr<const UserTable> cached;
    std::string own_user_id;
    std::shared_ptr<const ListedRooms> listed;
    std::vector<std::string> call_users;
    std::shared_ptr<const DmRooms> dms;
    std::shared_ptr<const std::vector<GroupRoom>> groups;
    std::shared_ptr<const MemberProfiles> profiles;
    people::PresenceCopy presence;
    bool presence_known = false;
    std::uint64_t pictures = 0;                // the picture cache's revision
    std::vector<std::string> missing_avatars;  // of the table's users, in the order of their ids
    std::shared_ptr<const UserTable> table;
  };

  // Whether the table stands for `sources`, and whether it does but for presence.
  static bool stands(const Made& made, const UserSources& sources, std::uint64_t pictures);
  static bool stands_but_presence(const Made& made, const UserSources& sources, std::uint64_t pictures);
  static Made make(UserSources& sources, PictureLookup& pictures);
  static Made with_presence(const Made& made, const UserSources& sources, PictureLookup& pictures);

  mutable std::mutex mutex_;
  std::weak_ptr<AccountSource> account_;
  std::uint64_t cache_revision_ = 0;
  std::shared_ptr<const UserTable> cached_;
  std::optional<UserTable> server_stubs_;  // of the kept table's servers, unless a build has them
  std::shared_ptr<const Made> made_;
  std::uint64_t tables_made_ = 0;
  std::uint64_t server_stubs_made_ = 0;
};

}  // namespace brelk::snapshot
