#include "core/snapshot/kept_users.h"

#include <algorithm>
#include <ranges>

#include "core/snapshot/dms.h"
#include "core/state/ordered_differences.h"

namespace brelk::snapshot {

namespace {

std::vector<std::string> ids_of(const UserTable& users) {
  std::vector<std::string> ids;
  ids.reserve(users.size());
  for (const auto& [user_id, entry] : users) {
    ids.push_back(user_id);
  }
  return ids;
}

bool same_ids(const std::vector<std::string>& ids, const UserTable& users) {
  return std::ranges::equal(ids, users, {}, {},
                            [](const auto& entry) -> const std::string& { return entry.first; });
}

// The servers' people are their members: rooms that are no server name nobody, and a server kept the same
// object names the same people. A comparison of addresses, room by room, with a look at the members of a
// server whose room was made again.
bool same_server_people(const ListedRooms& before, const ListedRooms& now) {
  return &before == &now || std::ranges::equal(before.rooms, now.rooms, [](const auto& a, const auto& b) {
    const bool a_names = a->kind == "space";
    const bool b_names = b->kind == "space";
    return a == b || (a_names == b_names && (!a_names || a->members == b->members));
  });
}

// Every space member's stub: most people are members of several servers, each gets one.
UserTable member_stubs(const ListedRooms& listed) {
  UserTable stubs;
  for (const auto& room : listed.rooms) {
    if (room->kind == "space") {
      for (const std::string& member : room->members) {
        add_user_stub(stubs, member);
      }
    }
  }
  return stubs;
}

// The chats name the same people: the partners listed, and the joined groups' members. A list made anew
// with the invitations is compared with the last one; a kept one is the same.
bool same_partners(const DmRooms& before, const DmRooms& now) {
  const auto partner = [](const DmRooms& chats) {
    return [&chats](std::size_t at) -> const std::string& { return chats.entries[at].partner; };
  };
  return &before == &now || std::ranges::equal(before.listed, now.listed, {}, partner(before), partner(now));
}

bool same_members(const std::vector<GroupRoom>& before, const std::vector<GroupRoom>& now) {
  const auto joined = [](const GroupRoom& group) { return group.joined; };
  return &before == &now ||
         std::ranges::equal(before | std::views::filter(joined), now | std::views::filter(joined), {},
                            &GroupRoom::members, &GroupRoom::members);
}

// The users whose presence entries differ between the two, in the order of their ids.
std::vector<std::string> presence_changes(const people::PresenceMap& before, const people::PresenceMap& now) {
  std::vector<std::string> changed;
  state::for_each_difference(before, now, [&](const std::string& user_id) { changed.push_back(user_id); });
  return changed;
}

// One user's entry as a whole table's making makes it: the cache's entry or a stub, then the member name and
// avatar, then presence.
UserEntry remade(const std::string& user_id, const UserSources& sources, PictureLookup& pictures) {
  UserTable one;
  if (auto cached = sources.cached->find(user_id); cached != sources.cached->end()) {
    one.emplace(user_id, cached->second);
  } else {
    add_user_stub(one, user_id);
  }
  fill_user_profiles(*sources.profiles, one, pictures);
  apply_presence(one, sources.people, sources.own_user_id);
  return std::move(one.begin()->second);
}

}  // namespace

void KeptUsers::forget() {
  std::lock_guard lock(mutex_);
  account_.reset();
  cache_revision_ = 0;
  cached_.reset();
  server_stubs_.reset();
  made_.reset();
}

std::uint64_t KeptUsers::tables_made() const {
  std::lock_guard lock(mutex_);
  return tables_made_;
}

std::uint64_t KeptUsers::server_stubs_made() const {
  std::lock_guard lock(mutex_);
  return server_stubs_made_;
}

// A new account's cache counts its revisions anew: nothing of the last one's stands.
std::shared_ptr<const UserTable> KeptUsers::cached(const std::shared_ptr<AccountSource>& account,
                                                   const state::WrittenMap<state::UserProfile>& cache) {
  std::lock_guard lock(mutex_);
  if (account_.lock() != account) {
    account_ = account;
    cached_.reset();
    server_stubs_.reset();
    made_.reset();
  }
  if (!cached_ || cache_revision_ != cache.revision()) {
    auto entries = std::make_shared<UserTable>();
    for (const auto& [user_id, record] : cache) {
      entries->emplace(user_id, user_entry(record));
    }
    cached_ = std::move(entries);
    cache_revision_ = cache.revision();
  }
  return cached_;
}

// A build meanwhile finds none and makes its own.
UserTable KeptUsers::server_stubs(const std::shared_ptr<const ListedRooms>& listed) {
  {
    std::lock_guard lock(mutex_);
    if (made_ && server_stubs_ && same_server_people(*made_->listed, *listed)) {
      return *std::exchange(server_stubs_, std::nullopt);
    }
    ++server_stubs_made_;
  }
  return member_stubs(*listed);
}

bool KeptUsers::stands_but_presence(const Made& made, const UserSources& sources, std::uint64_t pictures) {
  return made.cached == sources.cached && made.own_user_id == sources.own_user_id &&
         same_server_people(*made.listed, *sources.listed) && same_ids(made.call_users, sources.call_stubs) &&
         same_partners(*made.dms, *sources.dms) && same_members(*made.groups, *sources.groups) &&
         made.profiles == sources.profiles && made.presence_known == sources.people.state.presence_known &&
         made.pictures == pictures;
}

bool KeptUsers::stands(const Made& made, const UserSources& sources, std::uint64_t pictures) {
  return made.presence.same_copy(sources.people.presence) && stands_but_presence(made, sources, pictures);
}

// Only the entries of the users whose presence changed are made again; the others are copied.
KeptUsers::Made KeptUsers::with_presence(const Made& made, const UserSources& sources,
                                         PictureLookup& pictures) {
  auto users = std::make_shared<UserTable>(*made.table);
  for (const std::string& uri : made.missing_avatars) {
    pictures.resolve(uri);
  }
  if (sources.people.state.presence_known) {
    for (const std::string& user_id :
         presence_changes(made.presence.entries(), sources.people.presence.entries())) {
      if (auto user = users->find(user_id); user != users->end()) {
        user->second = remade(user_id, sources, pictures);
      }
    }
  }
  Made patched = made;
  patched.presence = sources.people.presence;
  patched.table = std::move(users);
  return patched;
}

// Everyone the lists name gets a stub unless the cache knows them; then the member names and avatars, and
// presence once every user is in.
KeptUsers::Made KeptUsers::make(UserSources& sources, PictureLookup& pictures) {
  auto users = std::make_shared<UserTable>(*sources.cached);
  add_user_stub(*users, sources.own_user_id);
  for (const UserTable* stubs : {&sources.server_stubs, &sources.call_stubs}) {
    for (const auto& [user_id, stub] : *stubs) {
      users->try_emplace(user_id, stub);
    }
  }
  add_partner_stubs(*users, *sources.dms);
  add_member_stubs(*users, *sources.groups);
  fill_user_profiles(*sources.profiles, *users, pictures);
  apply_presence(*users, sources.people, sources.own_user_id);
  Made made{.cached = sources.cached,
            .own_user_id = sources.own_user_id,
            .listed = sources.listed,
            .call_users = ids_of(sources.call_stubs),
            .dms = sources.dms,
            .groups = sources.groups,
            .profiles = sources.profiles,
            .presence = sources.people.presence,
            .presence_known = sources.people.state.presence_known,
            .pictures = pictures.cache_changes().revision(),
            .missing_avatars = {},
            .table = nullptr};
  for (const auto& [user_id, user] : *users) {
    if (user.avatar_mxc && !user.avatar) {
      made.missing_avatars.push_back(*user.avatar_mxc);
    }
  }
  made.table = std::move(users);
  return made;
}

std::shared_ptr<const UserTable> KeptUsers::table(UserSources sources, PictureLookup& pictures) {
  std::shared_ptr<const Made> kept;
  {
    std::lock_guard lock(mutex_);
    kept = made_;
  }
  const std::uint64_t revision = pictures.cache_changes().revision();
  const bool made_again = !kept || !stands(*kept, sources, revision);
  if (made_again && kept && stands_but_presence(*kept, sources, revision)) {
    kept = std::make_shared<const Made>(with_presence(*kept, sources, pictures));
  } else if (made_again) {
    kept = std::make_shared<const Made>(make(sources, pictures));
  } else {
    // The cache is as it was, so each of these misses again: looked up only for the fetches it may start.
    for (const std::string& uri : kept->missing_avatars) {
      pictures.resolve(uri);
    }
  }
  std::lock_guard lock(mutex_);
  made_ = kept;
  tables_made_ += made_again ? 1 : 0;
  // They stand for the servers' people of this build's table, kept or not.
  server_stubs_ = std::move(sources.server_stubs);
  return kept->table;
}

}  // namespace brelk::snapshot
