#include "core/snapshot/dms.h"

#include <algorithm>
#include <functional>

#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/user_stub.h"
#include "core/state/message_json.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// What the list sorts a chat by: its newest message's time, else its friend state's.
std::uint64_t dm_time(const state::AppState& state, const rooms::DmRoomEntry& entry) {
  if (auto messages = state.messages.find(entry.room_id);
      messages != state.messages.end() && !messages->second.empty()) {
    return messages->second.back().ts;
  }
  return entry.time;
}

DmView dm_view(const state::AppState& state, const rooms::DmRoomEntry& entry,
               const rooms::CallMembershipTable& calls, const std::string& me) {
  DmView view{.room_id = entry.room_id,
              .user_id = entry.partner,
              .ts = entry.time,
              .friend_state = friend_state_str(entry.relation),
              .peer = entry.membership};
  if (auto messages = state.messages.find(entry.room_id);
      messages != state.messages.end() && !messages->second.empty()) {
    const state::MessageRecord& newest = messages->second.back();
    view.last = dm_preview(newest);
    view.time = state::message_time(newest.ts);
    view.ts = newest.ts;
    view.mine = newest.author == me;
  }
  if (auto unread = state.unread.find(entry.room_id); unread != state.unread.end()) {
    view.unread = unread->second.count;
  }
  view.call = voice_room_summary_json(calls, entry.room_id, me, state.voice_room);
  view.verified = state.verified_users.contains(entry.partner);
  return view;
}

}  // namespace

std::optional<json> voice_room_summary_json(const rooms::CallMembershipTable& calls,
                                            const std::string& room_id, const std::string& own_user_id,
                                            const std::optional<std::string>& current_voice_room) {
  if (current_voice_room == room_id) {
    return std::nullopt;
  }
  const rooms::VoiceRoomMembers members = calls.members(room_id, {own_user_id});
  if (members.users.empty()) {
    return std::nullopt;
  }
  std::uint64_t since = UINT64_MAX;
  for (const rooms::CallMember& member : *calls.room(room_id)) {
    if (std::ranges::find(members.users, member.user_id) != members.users.end()) {
      since = std::min(since, member.extras.joined);
    }
  }
  return json{{"users", members.users},
              {"since", since},
              {"live", !members.live.empty()},
              {"video", !members.camera.empty()}};
}

std::string dm_preview(const state::MessageRecord& message) {
  if (message.file && state::is_sticker(*message.file)) {
    return "🏷 Стикер";
  }
  if (message.file) {
    return "📎 " + (message.text.empty() ? message.file->name : message.text);
  }
  return message.text;
}

// Every partner talked with is listed too.
void add_partner_stubs(UserTable& users, const DmRooms& chats) {
  for (const std::size_t at : chats.listed) {
    add_user_stub(users, chats.entries[at].partner);
  }
}

std::vector<DmView> dm_views(const state::AppState& state, const DmRooms& chats,
                             const rooms::CallMembershipTable& calls, const std::string& own_user_id) {
  // Newest first, ties in the chats' order: the times are sorted, and each view made once in its place.
  std::vector<std::pair<std::uint64_t, std::size_t>> newest;
  newest.reserve(chats.talking.size());
  for (const std::size_t at : chats.talking) {
    newest.emplace_back(dm_time(state, chats.entries[at]), at);
  }
  std::ranges::stable_sort(newest, std::greater<>(), &std::pair<std::uint64_t, std::size_t>::first);
  std::vector<DmView> dms;
  dms.reserve(newest.size());
  for (const auto& [ts, at] : newest) {
    dms.push_back(dm_view(state, chats.entries[at], calls, own_user_id));
  }
  return dms;
}

void put_dms_and_friends(const state::AppState& state, const DmRooms& chats,
                         const rooms::CallMembershipTable& calls, const std::string& own_user_id,
                         Snapshot& snapshot) {
  snapshot.dms = dm_views(state, chats, calls, own_user_id);
  put_friends(chats, snapshot);
}

void put_friends(const DmRooms& chats, Snapshot& snapshot) {
  json friends = json::array();
  json incoming = json::array();
  json outgoing = json::array();
  for (const std::size_t at : chats.listed) {
    const rooms::DmRoomEntry& entry = chats.entries[at];
    switch (entry.relation) {
      case 1:
        friends.push_back({{"userId", entry.partner}, {"roomId", entry.room_id}});
        break;
      case 2:
        outgoing.push_back({{"userId", entry.partner}, {"roomId", entry.room_id}, {"ts", entry.time}});
        break;
      case 3:
        incoming.push_back({{"userId", entry.partner},
                            {"roomId", entry.room_id},
                            {"invite", !entry.joined},
                            {"ts", entry.time}});
        break;
      default:
        if (!entry.joined) {
          incoming.push_back({{"userId", entry.partner},
                              {"roomId", entry.room_id},
                              {"invite", true},
                              {"chat", true},
                              {"ts", entry.time}});
        }
    }
  }
  snapshot.record["friends"] = {
      {"friends", std::move(friends)}, {"incoming", std::move(incoming)}, {"outgoing", std::move(outgoing)}};
}

}  // namespace brelk::snapshot
