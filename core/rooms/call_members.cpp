/*
 * Turns call-member state events into lists of who is in each room's call. Events are first parsed
 * without regard to the clock; expiry, the choice of one record per user and the order are then
 * applied for a given now_ms. The table compares users across the rooms added to it, so the answer
 * for one room can change when another is added, and members() should be asked after the last
 * add_room.
 */
#include "core/rooms/call_members.h"

#include <algorithm>

#include "base/text/json_read.h"

namespace brelk::rooms {
namespace {

using nlohmann::json;

// Used when a membership names no lifetime of its own.
constexpr std::uint64_t kDefaultExpiresMs = 14'400'000;

}  // namespace

std::string call_member_state_key(const std::string& user_id, const std::string& device_id) {
  return "_" + user_id + "_" + device_id;
}

std::optional<StoredCallMember> parse_stored_call_member(const json& event) {
  const std::string sender = json_read::text_at(event, "sender");
  const json& content = json_read::at(event, "content");
  const std::string device_id = json_read::text_at(content, "device_id");
  // An emptied content has no device_id, so a leave stops here.
  if (sender.empty() || device_id.empty() || json_read::text_at(content, "application") != "m.call") {
    return std::nullopt;
  }
  // For sender "@a:x" and device "D" the key must be exactly "_@a:x_D".
  if (json_read::text_at(event, "state_key") != call_member_state_key(sender, device_id)) {
    return std::nullopt;
  }
  // The content's own time comes first, then the server's; with neither, the membership counts as
  // written at 0.
  const std::uint64_t created = json_read::u64_at(content, "created_ts")
                                    .or_else([&] { return json_read::u64_at(event, "origin_server_ts"); })
                                    .value_or(0);
  const std::uint64_t expires = json_read::u64_at(content, "expires").value_or(kDefaultExpiresMs);
  CallMember member{.user_id = sender, .device_id = device_id, .created_ts = created};
  const json& extras = json_read::at(content, "org.zorv.brelk");
  member.extras.muted = json_read::is_true(extras, "muted");
  member.extras.live = json_read::is_true(extras, "live");
  member.extras.camera = json_read::is_true(extras, "camera");
  member.extras.joined = json_read::u64_at(extras, "joined").value_or(created);
  // With created_ts 1000 and expires 100, ends_at is 1100. The default lifetime runs from the same
  // created time.
  return StoredCallMember{.member = std::move(member), .ends_at = created + expires};
}

std::optional<CallMember> parse_call_member(const json& event, std::uint64_t now_ms) {
  auto stored = parse_stored_call_member(event);
  // The comparison is strict: a membership ending at 1100 is still current at 1100 and gone at
  // 1101. current_call_members draws the same line.
  if (!stored || stored->ends_at < now_ms) {
    return std::nullopt;
  }
  return std::move(stored->member);
}

namespace {

std::vector<StoredCallMember> parse_stored_call_members(const StateEvents& events) {
  std::vector<StoredCallMember> stored;
  for (const StateEvent& event : events) {
    if (auto member = parse_stored_call_member(*event)) {
      stored.push_back(std::move(*member));
    }
  }
  return stored;
}

}  // namespace

std::vector<StoredCallMember> read_stored_call_members(LocalState& state, const std::string& room_id) {
  return parse_stored_call_members(state.state_events(room_id, std::string(kCallMemberType)));
}

std::vector<CallMember> current_call_members(const std::vector<StoredCallMember>& stored,
                                             std::uint64_t now_ms) {
  std::vector<CallMember> all;
  for (const StoredCallMember& member : stored) {
    if (member.ends_at >= now_ms) {
      all.push_back(member.member);
    }
  }
  // Newest first, so the pass below meets each user's latest device before the older ones. The
  // sort is stable, so of two devices with equal times the one earlier in the stored order is
  // kept.
  std::ranges::stable_sort(
      all, [](const CallMember& a, const CallMember& b) { return a.created_ts > b.created_ts; });
  std::set<std::string> seen;
  std::vector<CallMember> kept;
  for (CallMember& member : all) {
    // insert reports false for a user already seen, which drops the older record whole; its flags
    // are not merged into the newer one.
    if (seen.insert(member.user_id).second) {
      kept.push_back(std::move(member));
    }
  }
  // Back to oldest first for the callers; equal times keep their relative order.
  std::ranges::stable_sort(
      kept, [](const CallMember& a, const CallMember& b) { return a.created_ts < b.created_ts; });
  return kept;
}

std::vector<CallMember> collect_call_members(const StateEvents& events, std::uint64_t now_ms) {
  return current_call_members(parse_stored_call_members(events), now_ms);
}

void CallMembershipTable::add_room(const std::string& room_id, std::vector<CallMember> members) {
  for (const CallMember& member : members) {
    // Pairs compare by time, then by room id, so {15, "!b:x"} beats {15, "!a:x"} whichever room is
    // added first.
    auto key = std::pair{member.created_ts, room_id};
    auto [found, added] = latest_.try_emplace(member.user_id, key);
    if (!added && found->second < key) {
      found->second = std::move(key);
    }
  }
  // The full list is stored, including users who count elsewhere; members() filters them out. The
  // move comes last because the loop above still reads the list.
  rooms_[room_id] = std::move(members);
}

CallMembershipTable CallMembershipTable::read(LocalState& state, const std::vector<std::string>& room_ids,
                                              std::uint64_t now_ms) {
  CallMembershipTable table;
  for (const std::string& room_id : room_ids) {
    auto members = current_call_members(*kept_shared<&read_stored_call_members>(state, room_id), now_ms);
    // A room with no current members gets no entry, so room() returns null for it.
    if (!members.empty()) {
      table.add_room(room_id, std::move(members));
    }
  }
  return table;
}

VoiceRoomMembers CallMembershipTable::members(const std::string& room_id,
                                              const std::set<std::string>& excluded) const {
  VoiceRoomMembers out;
  const std::vector<CallMember>* list = room(room_id);
  if (list == nullptr) {
    return out;
  }
  for (const CallMember& member : *list) {
    // at() finds every user listed here, because add_room enters each member in latest_ before it
    // stores the list.
    if (excluded.contains(member.user_id) || latest_.at(member.user_id).second != room_id) {
      continue;
    }
    out.users.push_back(member.user_id);
    if (member.extras.muted) {
      out.muted.push_back(member.user_id);
    }
    if (member.extras.live) {
      out.live.push_back(member.user_id);
    }
    if (member.extras.camera) {
      out.camera.push_back(member.user_id);
    }
  }
  return out;
}

// The pointer refers into the table, so it must not outlive it, and adding the same room again
// replaces the list behind it.
const std::vector<CallMember>* CallMembershipTable::room(const std::string& room_id) const {
  auto found = rooms_.find(room_id);
  return found == rooms_.end() ? nullptr : &found->second;
}

}  // namespace brelk::rooms
