/*
 * Picks timeouts, expired entries, members and room ids out of loosely typed JSON and string
 * lists. Both timeout collectors run member_of_state_key first and timeout_until second, so an
 * event that either helper drops is in neither result. They split at the same instant: an `until`
 * equal to `now_ms` is expired, one above it is still running. Only NotListedWalker keeps state
 * between calls.
 */
#include "base/records/state_events.h"

#include <algorithm>

namespace brelk::records {
namespace {

// `until` of a timeout event, when its content holds a non-negative integer there.
std::optional<std::uint64_t> timeout_until(const nlohmann::json& event) {
  auto content = event.find("content");
  if (content == event.end() || !content->is_object())
    return std::nullopt;
  auto until = content->find("until");
  if (until == content->end())
    return std::nullopt;
  if (until->is_number_unsigned())
    return until->get<std::uint64_t>();
  // A JSON value built from a signed int keeps the signed type even when positive, so 5000 may
  // arrive here instead of above; -5 and 1.5 fall through to none.
  if (until->is_number_integer() && until->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(until->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> member_of_state_key(const nlohmann::json& event) {
  if (!event.is_object())
    return std::nullopt;
  auto key = event.find("state_key");
  if (key == event.end() || !key->is_string())
    return std::nullopt;
  const auto& text = key->get_ref<const std::string&>();
  if (!text.starts_with("u:"))
    return std::nullopt;
  // The prefix is two bytes, so "u:@a:x" gives "@a:x", and a bare "u:" gives an empty string,
  // which is not the same as none.
  return text.substr(2);
}

std::map<std::string, std::uint64_t> collect_timeouts(SharedEvents events, std::uint64_t now_ms) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& stored : events) {
    const nlohmann::json& event = *stored;
    auto user = member_of_state_key(event);
    if (!user)
      continue;
    auto until = timeout_until(event);
    if (!until || *until <= now_ms)
      continue;
    // Among the events still running the last one wins: 5000 and then 7000 for one user leaves
    // 7000.
    out.insert_or_assign(*user, *until);
  }
  return out;
}

std::vector<std::string> collect_expired_timeouts(SharedEvents events, std::uint64_t now_ms) {
  std::vector<std::string> out;
  for (const auto& stored : events) {
    const nlohmann::json& event = *stored;
    auto user = member_of_state_key(event);
    if (!user)
      continue;
    auto until = timeout_until(event);
    if (!until || *until > now_ms)
      continue;
    // Repeats are not merged: a user with two expired events is listed twice.
    out.push_back(*user);
  }
  return out;
}

std::set<std::string> collect_expired_entry_ids(std::span<const nlohmann::json> entries,
                                                std::uint64_t before_ms) {
  std::set<std::string> out;
  for (const auto& entry : entries) {
    if (!entry.is_object())
      continue;
    auto ts = entry.find("ts");
    auto id = entry.find("id");
    if (ts == entry.end() || id == entry.end() || !id->is_string())
      continue;
    std::optional<std::uint64_t> when;
    if (ts->is_number_unsigned()) {
      when = ts->get<std::uint64_t>();
    } else if (ts->is_number_integer() && ts->get<std::int64_t>() >= 0) {
      when = static_cast<std::uint64_t>(ts->get<std::int64_t>());
    }
    if (when && *when < before_ms)
      out.insert(id->get<std::string>());
  }
  return out;
}

std::optional<std::string> NotListedWalker::next_not_listed(std::span<const std::string> listed) {
  while (position_ < entries_.size()) {
    // The position moves on before the comparison, so a skipped entry is gone for good, even if a
    // later call passes a different list.
    const std::string& id = entries_[position_++];
    if (std::find(listed.begin(), listed.end(), id) == listed.end())
      return id;
  }
  return std::nullopt;
}

std::set<std::string> media_room_members(const std::optional<std::string>& own_user_id,
                                         std::span<const std::string> identities) {
  std::set<std::string> out;
  if (own_user_id)
    out.insert(*own_user_id);
  out.insert(identities.begin(), identities.end());
  return out;
}

Result<std::vector<RoomId>> read_forward_targets(std::span<const std::string> targets) {
  std::vector<RoomId> out;
  out.reserve(targets.size());
  for (const auto& target : targets) {
    auto id = RoomId::parse(target);
    // Ids parsed so far are dropped with the failure; the caller gets the whole list or none of
    // it.
    if (!id)
      return fail(id.error());
    out.push_back(std::move(*id));
  }
  return out;
}

nlohmann::json opt_string_json(const std::optional<std::string>& value) {
  // Both branches are spelled as json so that the conditional has one type; an empty string stays
  // a string.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace brelk::records
