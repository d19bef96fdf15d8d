/*
 * Turns an account's rooms into the group part of the people view. Reading comes first: joined
 * rooms go through kept readings and are shared between builds, while invitations are read afresh
 * and appended behind them. put_groups then takes that list together with the app state, and
 * splits it into sorted views for joined groups and entries for invitations among the incoming
 * friends. The same list decides which general invitations are dropped and whether the current
 * voice room is shown as a group call.
 */
#include "core/snapshot/groups.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "base/text/json_read.h"
#include "base/text/shown_text.h"
#include "base/text/text.h"
#include "core/rooms/levels.h"
#include "core/snapshot/dms.h"
#include "core/snapshot/kept_assembly.h"
#include "core/snapshot/people_view.h"
#include "core/snapshot/rooms.h"
#include "core/snapshot/user_stub.h"
#include "core/state/message_json.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// `failed` is set when the members could not be read.
std::optional<GroupRoom> group_room(AccountSource& source, const std::string& room_id, const std::string& me,
                                    bool joined, bool& failed) {
  // The kind is checked before anything else is read, so a room of another kind costs only this
  // look.
  if (dm_kind(source, room_id) != "group") {
    return std::nullopt;
  }
  GroupRoom group{.room_id = room_id, .joined = joined};
  // An unreadable member list is not the same as an empty one. The flag is raised, but the group
  // is still filled in and returned with no members, which lets the caller choose between
  // rejecting it and showing it incomplete.
  if (auto members = source.members(room_id, {"join", "invite"})) {
    for (const MemberFacts& member : *members) {
      group.members.push_back(member.user_id);
    }
  } else {
    failed = true;
  }
  group.creators = rooms::room_creators(source, room_id);
  if (auto event = source.state_event(room_id, "m.room.name", "")) {
    auto name = json_read::string_at(*event, "content", "name");
    // A name of blanks only counts as none, so group_name falls back to the members' names and the
    // view reports `named` as false. Trimming serves this test only; shown_text gets the untrimmed
    // text.
    if (name && !text::trim_white_space(*name).empty()) {
      group.name = std::string(text::shown_text(*name, text::kShownName));
    }
  }
  if (auto event = source.state_event(room_id, "m.room.avatar", "")) {
    group.avatar = json_read::string_at(*event, "content", "url");
  }
  // The own membership event dates the group until a message does. For an invitation that event
  // was sent by whoever invited, hence its sender is the inviter. Without the event the time stays
  // 0, which sorts last.
  if (auto own = source.state_event(room_id, "m.room.member", me)) {
    group.ts = json_read::nonneg_i64_at(*own, "origin_server_ts").value_or(0);
    if (!joined) {
      group.inviter = json_read::string_at(*own, "sender");
    }
  }
  // Needs the member list filled above. An invitation is never the notes room.
  group.saved = joined && rooms::is_notes_room(source, room_id, me, group.members);
  return group;
}

std::string group_name(const GroupRoom& group, const UserTable& users, const std::string& me,
                       const std::string& lang) {
  // The notes room's fixed title wins even over a room name that was set.
  if (group.saved) {
    return lang == "en" ? "Saved Messages" : "Избранное";
  }
  if (group.name) {
    return *group.name;
  }
  // An unnamed group is titled by up to four members other than the user, in member order; further
  // ones are left out without a mark. With nobody else, or unread members, the title is empty.
  std::vector<std::string> names;
  for (const std::string& member : group.members) {
    if (member != me && names.size() < 4) {
      names.push_back(snapshot_display_name(users, member));
    }
  }
  std::string joined;
  for (const std::string& part : names) {
    joined += (joined.empty() ? "" : ", ") + part;
  }
  return joined;
}

json group_view(const state::AppState& state, const GroupInputs& in, const GroupRoom& group, std::string name,
                const UserTable& users, PictureLookup& pictures) {
  // The message fields start out empty and are overwritten only if the room has messages, so the
  // page finds these keys in each view. `avatar` and `call`, in contrast, exist only when there is
  // something to show.
  json view = {{"roomId", group.room_id},
               {"name", std::move(name)},
               {"named", group.name.has_value()},
               {"members", group.members},
               {"creators", group.creators},
               {"saved", group.saved},
               {"last", ""},
               {"lastBy", ""},
               {"mine", false},
               {"time", ""},
               {"ts", group.ts}};
  if (auto messages = state.messages.find(group.room_id);
      messages != state.messages.end() && !messages->second.empty()) {
    // The last record in the list is taken as the newest. Its time replaces the membership time: a
    // group joined at 7 with a last message at 50 sorts by 50.
    const state::MessageRecord& newest = messages->second.back();
    view["last"] = dm_preview(newest);
    view["mine"] = newest.author == in.own_user_id;
    // The own messages are told by `mine`, so `lastBy` stays empty for them and for a message
    // without an author.
    if (!newest.author.empty() && newest.author != in.own_user_id) {
      view["lastBy"] = snapshot_display_name(users, newest.author);
    }
    view["time"] = state::message_time(newest.ts);
    view["ts"] = newest.ts;
  }
  auto unread = state.unread.find(group.room_id);
  view["unread"] = unread == state.unread.end() ? 0 : unread->second.count;
  if (auto call = voice_room_summary_json(*in.calls, group.room_id, in.own_user_id, state.voice_room)) {
    view["call"] = std::move(*call);
  }
  if (group.avatar) {
    if (auto url = pictures.resolve(*group.avatar)) {
      view["avatar"] = std::move(*url);
    }
  }
  return view;
}

// Changes the voice record only if it is already an object and the voice room is among the given
// views. Invitations have no view, so they cannot match.
void show_group_call(const json& groups, const std::optional<std::string>& voice_room, Snapshot& snapshot) {
  json& record = snapshot.record;
  if (!voice_room || !record["voice"].is_object()) {
    return;
  }
  auto group = std::ranges::find_if(groups, [&](const json& g) { return g["roomId"] == *voice_room; });
  if (group == groups.end()) {
    return;
  }
  json& voice = record["voice"];
  voice["serverId"] = "dm";
  voice["group"] = *voice_room;
  put_chat_call_channel(snapshot, *voice_room, json_read::text_at(*group, "name"));
}

// An invitation is no joined room: only the entries made of invitations can name one, and an account without
// invitations costs no look at its direct and group rooms.
void clean_invites(const GroupInputs& in, json& invites) {
  // Anything but a filled array is left exactly as it was.
  if (!invites.is_array() || invites.empty()) {
    return;
  }
  std::set<std::string> people_rooms;
  for (const rooms::DmRoomEntry& entry : *in.dm_records) {
    if (!entry.joined) {
      people_rooms.insert(entry.room_id);
    }
  }
  for (const GroupRoom& group : *in.groups) {
    if (!group.joined) {
      people_rooms.insert(group.room_id);
    }
  }
  json kept = json::array();
  for (json& invite : invites) {
    // Either sign is enough to drop an invitation: its own direct flag, or a room id known from
    // the unjoined direct and group rooms. The second catches group invitations that lack the
    // flag.
    if (!json_read::is_true(invite, "is_direct") &&
        !people_rooms.contains(json_read::text_at(invite, "room_id"))) {
      kept.push_back(std::move(invite));
    }
  }
  invites = std::move(kept);
}

// A joined room's group; a failed member read is not kept.
Result<std::optional<GroupRoom>> read_joined_group(AccountSource& source, const std::string& room_id) {
  // The result has two layers: an error means the members could not be read, while a success
  // holding nothing means the room is not a group. Only the latter is a finished answer.
  bool failed = false;
  auto group = group_room(source, room_id, source.own_user_id(), true, failed);
  if (failed) {
    return fail("group members: unreadable");
  }
  return group;
}

using KeptGroup = std::shared_ptr<const Result<std::optional<GroupRoom>>>;

// A group whose members could not be read shows without them, and is read again by the next build.
KeptGroup joined_group(AccountSource& source, const std::string& room_id, bool& failed, const std::string&) {
  auto group = rooms::kept_shared<&read_joined_group>(source, room_id);
  // This tests the Result, not the optional inside, so a room that is no group also returns here.
  if (*group) {
    return group;
  }
  failed = true;
  // The second read's own flag is ignored because `failed` is already set. Whatever this read
  // yields is wrapped as a success, so assemble_groups can unwrap it without meeting an error.
  bool again = false;
  return std::make_shared<const Result<std::optional<GroupRoom>>>(
      group_room(source, room_id, source.own_user_id(), true, again));
}

std::vector<GroupRoom> assemble_groups(const std::vector<std::string>&, const std::vector<KeptGroup>& rooms) {
  std::vector<GroupRoom> groups;
  for (const KeptGroup& group : rooms) {
    // The stars peel off the pointer, then the Result, then the optional. Groups are copied, not
    // moved, since the kept readings are const and shared.
    if (**group) {
      groups.push_back(***group);
    }
  }
  return groups;
}

}  // namespace

// Hands out a private copy of the shared list.
std::vector<GroupRoom> list_group_rooms(AccountSource& source, const std::vector<InviteFacts>& invites) {
  return *shared_group_rooms(source, invites);
}

std::shared_ptr<const std::vector<GroupRoom>> shared_group_rooms(AccountSource& source,
                                                                 const std::vector<InviteFacts>& invites) {
  const std::string me = source.own_user_id();
  std::shared_ptr<const std::vector<GroupRoom>> joined =
      kept_assembly<&joined_group, &assemble_groups>(source);
  std::vector<GroupRoom> invited;
  bool failed = false;  // an invitation's members are read by every build
  for (const InviteFacts& invite : invites) {
    if (auto group = group_room(source, invite.room_id, me, false, failed)) {
      invited.push_back(std::move(*group));
    }
  }
  // With no group invitation the kept list itself is returned, with no copy made.
  if (invited.empty()) {
    return joined;
  }
  // The joined list may be held by others and is const, so invitations are appended to a copy.
  auto groups = std::make_shared<std::vector<GroupRoom>>(*joined);
  std::ranges::move(invited, std::back_inserter(*groups));
  return groups;
}

void add_member_stubs(UserTable& users, const std::vector<GroupRoom>& groups) {
  for (const GroupRoom& group : groups) {
    // Members of groups the user is only invited to get no stub.
    if (group.joined) {
      for (const std::string& member : group.members) {
        add_user_stub(users, member);
      }
    }
  }
}

void put_groups(const state::AppState& state, const GroupInputs& inputs, const UserTable& users,
                Snapshot& snapshot, PictureLookup& pictures) {
  json& record = snapshot.record;
  std::vector<json> views;
  json group_invites = json::array();
  for (const GroupRoom& group : *inputs.groups) {
    std::string name = group_name(group, users, inputs.own_user_id, state.prefs.lang);
    if (!group.joined) {
      group_invites.push_back({{"userId", group.inviter.value_or("")},
                               {"roomId", group.room_id},
                               {"invite", true},
                               {"group", std::move(name)},
                               {"ts", group.ts}});
      continue;
    }
    views.push_back(group_view(state, inputs, group, std::move(name), users, pictures));
  }
  // Newest first; groups with equal times keep the order of the input list.
  std::ranges::stable_sort(views, [](const json& a, const json& b) {
    return a.at("ts").get<std::uint64_t>() > b.at("ts").get<std::uint64_t>();
  });
  json groups(std::move(views));
  // Invitations go behind the entries already there, and are dropped if `incoming` is no array.
  if (json& incoming = record["friends"]["incoming"]; incoming.is_array()) {
    for (json& entry : group_invites) {
      incoming.push_back(std::move(entry));
    }
  }
  // Must run before the next line, which moves the views away that this call searches.
  show_group_call(groups, state.voice_room, snapshot);
  record["groups"] = std::move(groups);
  clean_invites(inputs, record["invites"]);
}

}  // namespace brelk::snapshot
