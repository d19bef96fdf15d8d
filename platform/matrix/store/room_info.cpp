/*
 * Gathers what the state store holds about a room into one `RoomInfo`, and works out the name to
 * show for it. `room_info` reads the room's record first, since the membership there decides which
 * form of state is read after it; the first failing read ends it with that error. `display_name`
 * then works from that result and goes back to the store for the members only when the room has
 * neither a name nor an alias.
 */
#include "platform/matrix/store/room_info.h"

#include <algorithm>
#include <tuple>

#include "base/text/json_read.h"

namespace brelk::matrix::store {

namespace {

// Text that is not empty.
std::optional<std::string> string_at(const json& object, const char* key) {
  // Empty text counts as absent. A room whose name was set to "" therefore has no name here, and
  // `display_name` goes on to the alias.
  auto text = json_read::string_at(object, key);
  return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

Result<std::optional<RoomInfo>> room_info(StateStore& store, const std::string& room_id,
                                          const std::string& own_user_id) {
  auto record = store.room(room_id);
  if (!record)
    return fail(record.error());
  // A room the store does not know is a success with an empty optional, not an error.
  if (!*record)
    return std::optional<RoomInfo>();
  RoomInfo info;
  info.room_id = room_id;
  info.membership = (*record)->membership;
  // The form has to match the membership: it is passed to each state read below, and the inviter
  // is looked for only in the stripped form.
  const StateForm form =
      info.membership == "invite" || info.membership == "knock" ? StateForm::stripped : StateForm::full;

  // One text field of a state event's content; none when the event or the field is absent.
  auto text_of = [&](const char* type, const char* field) -> Result<std::optional<std::string>> {
    auto event = store.state_event(room_id, type, "", form);
    if (!event)
      return fail(event.error());
    if (!*event)
      return std::optional<std::string>();
    return string_at(json_read::at(**event, "content"), field);
  };
  // Each row names an event type, the field of its content and the member of `info` it fills. A
  // further text field of this shape needs only a row.
  for (auto [type, field, into] :
       {std::tuple{"m.room.name", "name", &info.name}, std::tuple{"m.room.topic", "topic", &info.topic},
        std::tuple{"m.room.avatar", "url", &info.avatar_url},
        std::tuple{"m.room.canonical_alias", "alias", &info.canonical_alias},
        std::tuple{"m.room.join_rules", "join_rule", &info.join_rule}}) {
    auto text = text_of(type, field);
    if (!text)
      return fail(text.error());
    *into = std::move(*text);
  }
  auto encryption = store.state_event(room_id, "m.room.encryption", "", form);
  if (!encryption)
    return fail(encryption.error());
  // The presence of the key decides; its value is not looked at.
  info.encrypted = *encryption && json_read::at(**encryption, "content").contains("algorithm");

  auto create = store.state_event(room_id, "m.room.create", "", form);
  if (!create)
    return fail(create.error());
  if (*create) {
    const json& content = json_read::at(**create, "content");
    info.room_type = string_at(content, "type");
    // A create event that names no version means version 1, the same as the default when there is
    // no create event.
    info.room_version = string_at(content, "room_version").value_or("1");
    // From room version 12 the creators are the create event's sender and the additional creators;
    // before it, the content's creator (or the sender).
    if (info.room_version == "12") {
      if (auto sender = string_at(**create, "sender"))
        info.creators.push_back(*sender);
      // The sender was added first, so it stays ahead of the additional creators. Entries that are
      // not text are skipped.
      for (const auto& extra : json_read::at(content, "additional_creators")) {
        if (extra.is_string())
          info.creators.push_back(extra.get<std::string>());
      }
    } else if (auto creator = string_at(content, "creator")) {
      info.creators.push_back(*creator);
    } else if (auto sender = string_at(**create, "sender")) {
      info.creators.push_back(*sender);
    }
  }

  const json& room_info_json = *(*record)->info;
  const json& summary = json_read::at(room_info_json, "summary");
  const json& counts = json_read::at(room_info_json, "unread_notifications");
  const auto joined_count = json_read::u64_at(summary, "m.joined_member_count");
  const auto invited_count = json_read::u64_at(summary, "m.invited_member_count");
  info.joined_members = joined_count.value_or(0);
  info.invited_members = invited_count.value_or(0);
  // The summary's counts are kept from sync; the member events are counted only where it has none.
  if (!joined_count || !invited_count) {
    // Each count falls back by itself: with 6 joined in the summary and no invited count, joined
    // stays 6 and only invited comes from the member events.
    auto counted = store.member_counts(room_id);
    if (!counted)
      return fail(counted.error());
    info.joined_members = joined_count.value_or(counted->joined);
    info.invited_members = invited_count.value_or(counted->invited);
  }
  for (const auto& hero : json_read::at(summary, "m.heroes")) {
    if (hero.is_string())
      info.heroes.push_back(hero.get<std::string>());
  }
  info.notification_count = json_read::i64_at(counts, "notification_count").value_or(0);
  info.highlight_count = json_read::i64_at(counts, "highlight_count").value_or(0);

  auto tags = store.account_data("m.tag", room_id);
  if (!tags)
    return fail(tags.error());
  if (*tags)
    info.tags = json_read::object_at(**tags, "tags");
  // Either type is enough to mark the room; an event of one type that says false does not undo the
  // other.
  for (const char* type : {"m.marked_unread", "com.famedly.marked_unread"}) {
    auto marked = store.account_data(type, room_id);
    if (!marked)
      return fail(marked.error());
    if (*marked && json_read::is_true(**marked, "unread"))
      info.marked_unread = true;
  }

  if (form == StateForm::stripped) {
    // The sender of our own member event is the one who invited us. If the event has no sender,
    // both `inviter` and `direct_user` stay empty.
    auto own = store.state_event(room_id, "m.room.member", own_user_id, StateForm::stripped);
    if (!own)
      return fail(own.error());
    if (*own) {
      info.inviter = string_at(**own, "sender");
      if (json_read::is_true(**own, "content", "is_direct"))
        info.direct_user = info.inviter;
    }
  }
  return std::optional<RoomInfo>(std::move(info));
}

// Answers false also when the account data cannot be read, so a caller cannot tell a failed read
// from a room that is not listed.
bool marked_direct(StateStore& store, const std::string& room_id) {
  auto direct = store.account_data("m.direct");
  if (!direct || !*direct || !(**direct).is_object())
    return false;
  for (const auto& [user, rooms] : (**direct).items()) {
    const auto ids = json_read::strings_of(rooms);
    if (std::ranges::find(ids, room_id) != ids.end())
      return true;
  }
  return false;
}

Result<std::string> display_name(StateStore& store, const RoomInfo& info, const std::string& own_user_id) {
  if (info.name)
    return *info.name;
  if (info.canonical_alias)
    return *info.canonical_alias;

  auto members = store.members(info.room_id);
  if (!members)
    return fail(members.error());
  // A member without a display name, or a user not among the members, is shown by user id.
  auto name_of = [&](const std::string& user_id) {
    for (const auto& member : *members) {
      if (member.user_id == user_id && member.display_name)
        return *member.display_name;
    }
    return user_id;
  };
  std::vector<std::string> heroes;
  for (const auto& hero : info.heroes) {
    // The summary may list us among the heroes; the name is made of the others only.
    if (hero != own_user_id)
      heroes.push_back(hero);
  }
  std::vector<std::string> former;
  // Without heroes from the summary they are picked from the members: those joined or invited
  // become heroes, those gone are kept apart for the "was" form.
  if (heroes.empty()) {
    for (const auto& member : *members) {
      if (member.user_id == own_user_id)
        continue;
      if (member.membership == "join" || member.membership == "invite") {
        heroes.push_back(member.user_id);
      } else if (member.membership == "leave" || member.membership == "ban") {
        former.push_back(member.user_id);
      }
    }
    // Sorted by user id before cutting to five, so the same people are picked whatever order the
    // store returns them in.
    std::ranges::sort(heroes);
    std::ranges::sort(former);
    if (heroes.size() > 5)
      heroes.resize(5);
  }
  const std::size_t others = info.joined_members + info.invited_members;
  // `total` is how many people the text stands for. Two names with a total of 5 give "Bob, Cat and
  // 3 others"; with a total of 2 they give "Bob and Cat". `ids` must not be empty when `total` is
  // 0, since the last name is then read; the callers below check for that.
  auto list = [&](const std::vector<std::string>& ids, std::size_t total) {
    std::vector<std::string> names;
    for (const auto& id : ids)
      names.push_back(name_of(id));
    std::string text;
    if (total > names.size()) {
      for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
      return text + " and " + std::to_string(total - names.size()) + " others";
    }
    if (names.size() == 1)
      return names[0];
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
      text += (i == 0 ? "" : ", ") + names[i];
    return text + " and " + names.back();
  };
  // Counts include us; the rest are the people the name is made of.
  const std::size_t remaining = others > 0 ? others - 1 : 0;
  if (!heroes.empty() && remaining > 0)
    return list(heroes, std::max(remaining, heroes.size()));
  // Heroes are known but the counts leave nobody besides us, so they are named as the people who
  // were here.
  if (!heroes.empty())
    return "Empty Room (was " + list(heroes, heroes.size()) + ")";
  // Filled only when the summary gave no heroes, and reached only when no other member is joined
  // or invited.
  if (!former.empty()) {
    if (former.size() > 5)
      former.resize(5);
    return "Empty Room (was " + list(former, former.size()) + ")";
  }
  return std::string("Empty Room");
}

}  // namespace brelk::matrix::store
