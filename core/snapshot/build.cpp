/*
 * Assembles the page's record in three steps: a short hold of the state lock copies the account,
 * the call facts and a revision; the account's store is then read unlocked; a second hold joins
 * those reads with the live state. The caches in the options carry work from build to build and
 * are emptied when nobody is signed in. The second hold begins by checking that the account is
 * still the copied one, so one account's reads are not joined with another's state. Applying the
 * notification rules and spawning picture fetches wait until that lock is released.
 */
#include "core/snapshot/build.h"

#include "base/records/room_id.h"
#include "base/runtime/task.h"
#include "core/rooms/people.h"
#include "core/rooms/space_info.h"
#include "core/servers/link_service.h"
#include "core/snapshot/account_source.h"
#include "core/snapshot/annotate.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/dms.h"
#include "core/snapshot/groups.h"
#include "core/snapshot/invites.h"
#include "core/snapshot/kept_users.h"
#include "core/snapshot/marks.h"
#include "core/snapshot/memo_account.h"
#include "core/snapshot/notify_state.h"
#include "core/snapshot/profiles.h"
#include "core/snapshot/rooms.h"
#include "core/snapshot/server_records.h"
#include "core/snapshot/servers.h"
#include "core/snapshot/user_stub.h"
#include "core/snapshot/voice_view.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// One text for both refusals: no account at the start, and an account that changed during the
// reads.
constexpr std::string_view kNotLoggedIn = "not logged in";

// Taken under the first short hold of the state lock.
struct StateCopy {
  // Shared ownership keeps the account usable through the unlocked reads even when a sign-out
  // drops it from the state.
  std::shared_ptr<AccountSource> account;
  std::shared_ptr<const UserTable> cached_users;
  std::optional<std::string> current_voice_room;
  // Stays at its defaults while the state has no voice engine.
  CallFacts call;
};

// Read from the account's local store with no lock held.
struct StoreReads {
  std::string own_user_id;
  std::shared_ptr<const UserTable> cached_users;
  // One list shared by the server stubs, the call members, the servers and, at the end, the users
  // table.
  std::shared_ptr<const ListedRooms> listed;
  UserTable server_stubs;  // the servers' people
  ServerPass servers;
  StoreMarks marks;
  std::shared_ptr<const MemberProfiles> profiles;
  json invites;
  std::string recovery;
  std::set<std::string> voice_mutes;  // of the own voice room
  std::shared_ptr<const DmRooms> dms;
  std::shared_ptr<const std::vector<GroupRoom>> groups;
  std::shared_ptr<const rooms::CallMembershipTable> calls;
  bool call_encrypted = false;  // the direct call's room, when it is a direct or group room
};

// Runs under the state lock and expects an account to be set, which the caller checks first.
StateCopy copy_state(const state::AppState& state, KeptUsers& kept_users) {
  StateCopy copy;
  copy.account = state.account;
  copy.cached_users = kept_users.cached(state.account, state.profiles);
  copy.current_voice_room = state.voice_room;
  if (state.voice) {
    copy.call = state.voice->call_facts();
  }
  return copy;
}

// The order follows the data: rooms first, then invitations, which the direct and group chats
// need, then the call members of all of these, then the servers, whose voice channels take the
// call table through the context.
StoreReads read_store(StateCopy copy, const std::map<std::string, std::string>& participant_ids,
                      const std::string& gate_user, const std::optional<std::string>& direct_call_room,
                      std::uint64_t now_ms, KeptReads& kept, KeptServers& kept_servers, KeptCalls& kept_calls,
                      KeptUsers& kept_users, KeptDms& kept_dms) {
  // The steps below read through this one wrapper, so what one step has read can serve the next.
  MemoAccount source(copy.account, kept);
  StoreReads reads;
  reads.own_user_id = source.own_user_id();
  reads.cached_users = std::move(copy.cached_users);

  const auto listed = collect_listed_rooms(source, gate_user);
  reads.listed = listed;
  reads.server_stubs = kept_users.server_stubs(listed);

  const std::vector<InviteFacts> invites = source.invites();
  reads.dms = kept_dms.same_chats(shared_dm_rooms(source, invites));
  reads.groups = shared_group_rooms(source, invites);
  // Evaluated left to right: without a direct call the optional is not dereferenced, and a room
  // that is neither a direct nor a group chat is not asked about encryption.
  reads.call_encrypted =
      direct_call_room &&
      (std::ranges::find(reads.dms->entries, *direct_call_room, &rooms::DmRoomEntry::room_id) !=
           reads.dms->entries.end() ||
       std::ranges::find(*reads.groups, *direct_call_room, &GroupRoom::room_id) != reads.groups->end()) &&
      rooms::room_encrypted(source, *direct_call_room);
  reads.calls = read_call_members(source, listed, reads.dms, reads.groups, now_ms, kept_calls);
  ChannelContext context{reads.own_user_id, copy.current_voice_room, {}, {reads.own_user_id}, reads.calls};
  for (const std::string& identity : copy.call.remote_participants) {
    context.call_participants.push_back(participant_user_id(participant_ids, identity));
  }
  // Outside a voice room left_out holds the own user alone; inside one the live call's
  // participants join it.
  if (copy.current_voice_room) {
    context.left_out.insert(context.call_participants.begin(), context.call_participants.end());
  }
  reads.servers = build_servers(source, listed, context, kept_servers);
  // Needs the entries build_servers has just made, since it writes into them.
  add_server_records(source, {servers::link_service_user_id(), now_ms}, reads.servers.servers,
                     kept_servers.records());
  // An id that does not parse leaves the mutes empty; put_people_view repeats the same check
  // before applying them.
  if (copy.current_voice_room && records::RoomId::parse(*copy.current_voice_room)) {
    reads.voice_mutes = rooms::voice_muted_users(source, *copy.current_voice_room);
  }
  reads.marks = read_store_marks(source);
  reads.profiles = collect_member_profiles(source);
  reads.invites = list_invites(invites);
  reads.recovery = source.recovery_state();
  return reads;
}

// Starts from an object so that with nobody typing the page gets {} rather than null.
json typing_json(const state::AppState& state) {
  json typing = json::object();
  for (const auto& [room, users] : state.typing) {
    typing[room] = users;
  }
  return typing;
}

// The people module's part: the direct chats, the direct call and the voice moderation marks.
void put_people_view(const state::AppState& state, Snapshot& snapshot, const UserTable& users,
                     const PeopleFacts& people, const StoreReads& reads,
                     const std::optional<std::string>& voice_room, KeptDms& kept_dms) {
  json& record = snapshot.record;
  snapshot.dms = kept_dms.views(state, reads.dms, reads.calls, reads.own_user_id);
  put_friends(*reads.dms, snapshot);
  record["presenceKnown"] = people.state.presence_known;
  const auto& call = people.state.call;
  record["call"] = call_view_json(call, call && reads.call_encrypted);
  if (voice_room) {
    // Runs for a voice room id of either form, while the moderation marks below need one that
    // parses.
    apply_dm_call(snapshot, users, reads.dms->entries, *voice_room);
  }
  if (voice_room && records::RoomId::parse(*voice_room)) {
    apply_voice_mutes(record["voice"], reads.voice_mutes, people.state.server_muted_room, *voice_room,
                      reads.own_user_id);
  }
}

}  // namespace

// Both parameters are taken by value, so the coroutine frame owns them across its suspensions.
rt::Task<Result<Snapshot>> build_snapshot(state::Brelk brelk, BuildOptions options) {
  const std::string gate_user = options.gate_user.empty() ? gate_user_id() : options.gate_user;
  StateCopy copy;
  std::map<std::string, std::string> participant_ids;
  std::uint64_t revision = 0;
  {
    auto state = co_await brelk->lock();
    if (state->account) {
      copy = copy_state(*state, *options.users);
      participant_ids = state->participant_user_ids;
      // Counted as the build starts: every read below comes later, so of two builds running at once the
      // one that started last shows the most, whichever ends first.
      revision = ++state->snapshot_revision;
    }
  }
  // Nothing has been read yet on this path, so it only empties the caches and refuses.
  if (!copy.account) {
    // The last account's rooms are not kept past its sign-out.
    options.reads->forget();
    options.servers->forget();
    options.texts->forget();
    options.calls->forget();
    options.users->forget();
    options.dms->forget();
    {
      // The message lists are used under the state lock further down, so they are emptied under it
      // too.
      auto state = co_await brelk->lock();
      options.messages->forget();
    }
    co_return fail(std::string(kNotLoggedIn));
  }
  // These copies are made before `copy` is moved into read_store; the second hold and the fetches
  // still need them.
  const std::shared_ptr<AccountSource> account = copy.account;
  const CallFacts call = copy.call;
  const AudioFacts audio = options.audio ? options.audio() : AudioFacts{};
  const std::optional<std::string> voice_room = copy.current_voice_room;
  // Copied while no lock is held: the people module's lock is never held with the state lock.
  const PeopleFacts people = options.people ? options.people() : PeopleFacts{};
  const std::optional<std::string> direct_call_room =
      people.state.call ? std::optional(people.state.call->room) : std::nullopt;
  StoreReads reads = read_store(std::move(copy), participant_ids, gate_user, direct_call_room,
                                state::now_ms(options.clock->system_now()), *options.reads, *options.servers,
                                *options.calls, *options.users, *options.dms);
  Snapshot snapshot;
  snapshot.texts = options.texts;
  json& record = snapshot.record;
  std::vector<std::string> fetches;
  NotifyRules rules;
  bool mentions_only = false;
  ServerMarks marks;
  // Taken again after the reads and used for the marks under the lock and the rules after it, so a
  // mute cannot end between the two.
  const std::uint64_t marks_now = state::now_ms(options.clock->system_now());
  {
    auto state = co_await brelk->lock();
    // Compared by identity. The reference held here keeps the old object's address from being
    // reused, so equal pointers mean the same sign-in.
    if (state->account != account) {
      co_return fail(std::string(kNotLoggedIn));  // signed out (or another account) while reading
    }
    UserTable call_stubs;  // the people of the own call
    // Fills call_stubs, which the users table takes below, and needs the voice server id before
    // the servers' parts are moved out.
    json voice =
        build_voice_view(*state, VoiceInputs{&call, &audio, reads.own_user_id, reads.servers.voice_server_id},
                         *options.clock, call_stubs);
    record["rev"] = revision;
    record["me"] = reads.own_user_id;
    snapshot.servers = std::move(reads.servers.servers);
    snapshot.channels = std::move(reads.servers.channels);
    snapshot.messages = options.messages->room_texts(*state, reads.own_user_id);
    record["voice"] = std::move(voice);
    record["typing"] = typing_json(*state);
    record["selfMuted"] = state->mic_muted;
    record["selfDeafened"] = state->deafened;
    annotate_snapshot(*state, reads.recovery, snapshot);
    put_room_marks_in_snapshot(*state, reads.marks, record);
    // The users, servers and groups look pictures up through this one object, which gathers the
    // uris to fetch.
    PictureLookup pictures(*state, *options.pictures, state::now_ms(options.clock->system_now()));
    // Everyone named, with their names, avatars and presence, before the lists that show their names.
    snapshot.users = options.users->table(UserSources{.cached = std::move(reads.cached_users),
                                                      .own_user_id = reads.own_user_id,
                                                      .listed = std::move(reads.listed),
                                                      .server_stubs = std::move(reads.server_stubs),
                                                      .call_stubs = std::move(call_stubs),
                                                      .dms = reads.dms,
                                                      .groups = reads.groups,
                                                      .profiles = reads.profiles,
                                                      .people = people},
                                          pictures);
    // Refers into the table the snapshot holds, so it stays valid for the steps below.
    const UserTable& users = *snapshot.users;
    put_people_view(*state, snapshot, users, people, reads, voice_room, *options.dms);
    add_server_pictures(snapshot.servers, pictures, options.servers->pictures(),
                        options.fetch_executor.has_value());
    record["invites"] = std::move(reads.invites);
    // Borrows from `reads`, which lives until the coroutine ends.
    put_groups(*state,
               GroupInputs{reads.groups.get(), &reads.dms->entries, reads.calls.get(), reads.own_user_id},
               users, snapshot, pictures);
    // Has to follow the last step that looks up a picture; uris gathered later would not be
    // fetched.
    fetches = pictures.take_fetches();
    if (!options.fetch_executor) {
      for (const std::string& uri : fetches) {
        state->mxc_thumbnails_pending.erase(uri);  // nothing will fetch it: a later build may
      }
      fetches.clear();
    }
    // The per-server totals returned here are handed to apply_notify_rules after the lock is
    // released.
    marks = mark_channels(snapshot.channels, state->unread, state->notify_rules,
                          state->prefs.mentions_only ? records::Level::mentions : records::Level::all,
                          marks_now, options.servers->marks());
    snapshot.dms = options.dms->marked(snapshot.dms, state->notify_rules, marks_now);
    // Writes the state, so it stays inside the hold, after the direct chats have been marked.
    keep_room_lookups(snapshot, state->room_parents, state->direct_rooms);
    // Copied out so that the rules can be applied without the lock.
    rules = state->notify_rules.rules();
    mentions_only = state->prefs.mentions_only;
  }
  apply_notify_rules(snapshot, rules, mentions_only, marks_now, marks);

  // Empty without an executor. Each task shares the account, so a sign-out does not free it under
  // a running fetch.
  for (std::string& uri : fetches) {
    rt::spawn(*options.fetch_executor,
              fetch_avatar_thumbnail(std::move(uri), account, brelk, options.pictures, *options.clock,
                                     options.request_update),
              "avatar thumbnail");
  }
  co_return snapshot;
}

}  // namespace brelk::snapshot
