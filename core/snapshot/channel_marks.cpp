/*
 * Puts unread counts, mentions and notification state on the channel entries and sums them up per
 * list. mark_list does the work for one list; mark_channels decides which lists need it by asking
 * both tables which keys were written since the last build and mapping those keys to lists through
 * `lists_of_`. The other lists get their kept result back. index and unindex must stay paired
 * around a change of a list's `keys`, or a later write would miss the list. When another build
 * holds the kept state, mark_all marks everything without it.
 */
#include "core/snapshot/channel_marks.h"

#include <algorithm>
#include <set>

namespace brelk::snapshot {
namespace {

// The largest value there is, so std::min prefers a real mute's end, and `now_ms < until` holds
// for a list with no mute pending.
constexpr std::uint64_t kNever = ~std::uint64_t{0};

// "voice:!v:x" gives "!v:x", and an id without the prefix comes back as it is. The result is a
// view into the argument, which must outlive it.
std::string_view room_of(std::string_view id) {
  if (id.starts_with("voice:")) {
    id.remove_prefix(6);
  }
  return id;
}

// When the rule's mute ends, if it has yet to.
std::uint64_t mute_end(const state::NotifyRuleTable& rules, const std::string& id, std::uint64_t now_ms) {
  // The comparison is strict: a mute until 1000 is over at 1000, the same moment at which `now_ms
  // < entry.until` fails for the kept list.
  auto rule = rules.find(id);
  return rule != rules.end() && rule->second.muted_until > now_ms ? rule->second.muted_until : kNever;
}

struct Marked {
  ChannelList list;
  ListMarks marks;
  std::uint64_t until = kNever;
};

// Starts from a copy that shares the incoming entries. `until` becomes the earliest end among the
// mutes of the server and its channels, since the marks can differ from then on.
Marked mark_list(const std::string& list_id, const ChannelList& list, const state::UnreadTable& unread,
                 const state::NotifyRuleTable& rules, records::Level default_level, std::uint64_t now_ms) {
  Marked out{.list = list, .marks = {}, .until = kNever};
  const std::optional<std::string> parent = list_id;
  // Without rules every channel has the state no rule gives, and no rule need be looked for.
  const notify::RoomNotifyState no_rule =
      notify::room_notify_state({}, "", std::nullopt, false, default_level, now_ms);
  if (!rules.empty()) {
    out.until = mute_end(rules, list_id, now_ms);
  }
  std::string room;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ChannelEntry& entry = list[i];
    std::uint64_t count = entry.unread_count;
    std::uint64_t mentions = entry.mentions;
    if (entry.listed) {
      room.assign(room_of(entry.id));
      if (auto counts = unread.find(room); counts != unread.end()) {
        count = counts->second.count;
        mentions = counts->second.mentions;
        // Added before the mute check below, which clears `count` alone: a muted channel with 3
        // unread and 2 mentions shows 0 unread and still adds 2 here.
        out.marks.mentions += counts->second.mentions;
      }
    }
    notify::RoomNotifyState state = no_rule;
    if (!rules.empty()) {
      state = notify::room_notify_state(rules.rules(), entry.id, parent, false, default_level, now_ms);
      out.until = std::min(out.until, mute_end(rules, entry.id, now_ms));
    }
    if (state.muted) {
      count = 0;
    }
    out.marks.unread = out.marks.unread || count != 0;
    // Most lists are the kept ones, shared: one is copied only where an entry changes.
    if (count != entry.unread_count || mentions != entry.mentions || !(state == entry.notify)) {
      // `entry` stays valid, because `list` still holds the old vector: the first edit() copies it
      // and later ones change that copy in place.
      ChannelEntry& marked = out.list.edit()[i];
      marked.unread_count = count;
      marked.mentions = mentions;
      marked.notify = state;
    }
  }
  return out;
}

// The count and rule keys a list's entries are looked up by.
std::vector<std::string> keys_of(const ChannelList& list) {
  std::vector<std::string> keys;
  keys.reserve(list.size());
  for (const ChannelEntry& entry : list) {
    // A voice entry gives two keys, "voice:!v:x" and "!v:x", because its rule is looked up by the
    // entry's id and its counts by the room's.
    keys.push_back(entry.id);
    if (const std::string_view room = room_of(entry.id); room.size() != entry.id.size()) {
      keys.emplace_back(room);
    }
  }
  return keys;
}

ServerMarks mark_all(ChannelLists& channels, const state::UnreadTable& unread,
                     const state::NotifyRuleTable& rules, records::Level default_level,
                     std::uint64_t now_ms) {
  ServerMarks marks;
  for (auto& [list_id, list] : channels) {
    Marked marked = mark_list(list_id, list, unread, rules, default_level, now_ms);
    list = std::move(marked.list);
    marks[list_id] = marked.marks;
  }
  return marks;
}

}  // namespace

// The seen revisions can stay, since a false `seen_` makes the next build mark every list;
// `marked_` goes on counting.
void KeptChannelMarks::forget() {
  std::lock_guard lock(mutex_);
  lists_.clear();
  lists_of_.clear();
  seen_ = false;
}

std::uint64_t KeptChannelMarks::marked() const {
  std::lock_guard lock(mutex_);
  return marked_;
}

void KeptChannelMarks::index(const std::string& list_id, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    lists_of_[key].push_back(list_id);
  }
}

void KeptChannelMarks::unindex(const std::string& list_id, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    auto found = lists_of_.find(key);
    if (found == lists_of_.end()) {
      continue;
    }
    std::erase(found->second, list_id);
    if (found->second.empty()) {
      lists_of_.erase(found);
    }
  }
}

ServerMarks mark_channels(ChannelLists& channels, const state::UnreadTable& unread,
                          const state::NotifyRuleTable& rules, records::Level default_level,
                          std::uint64_t now_ms, KeptChannelMarks& kept) {
  const std::unique_lock turn(kept.mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    return mark_all(channels, unread, rules, default_level, now_ms);
  }
  const state::KeyChanges::Since counts = unread.changes().since(kept.unread_seen_);
  const state::KeyChanges::Since rule_ids = rules.changes().since(kept.rules_seen_);
  const bool all =
      !kept.seen_ || kept.level_seen_ != default_level || counts.everything || rule_ids.everything;
  // The lists whose rooms' counts or rules were written, and the servers whose rule was.
  std::set<std::string, std::less<>> written;
  if (!all) {
    for (const auto* keys : {&counts.keys, &rule_ids.keys}) {
      for (const std::string& key : *keys) {
        if (auto lists = kept.lists_of_.find(key); lists != kept.lists_of_.end()) {
          written.insert(lists->second.begin(), lists->second.end());
        }
      }
    }
    // mark_list also looks up a rule under the list's own id, which keys_of does not put into the
    // index.
    written.insert(rule_ids.keys.begin(), rule_ids.keys.end());
  }
  ServerMarks marks;
  // Both are in id order: the kept lists are walked beside them, and those no list has any more dropped.
  auto at = kept.lists_.begin();
  // A null id drops all kept lists that remain. Unindexing comes before the erase, which destroys
  // the keys it needs.
  const auto drop_before = [&](const std::string* list_id) {
    while (at != kept.lists_.end() && (list_id == nullptr || at->first < *list_id)) {
      kept.unindex(at->first, at->second.keys);
      at = kept.lists_.erase(at);
    }
  };
  for (auto& [list_id, list] : channels) {
    drop_before(&list_id);
    bool fresh = false;
    if (at == kept.lists_.end() || at->first != list_id) {
      at = kept.lists_.emplace_hint(at, list_id, KeptChannelMarks::Kept{});
      fresh = true;
    }
    KeptChannelMarks::Kept& entry = at->second;
    // The token tells a list built anew even when no key was written, and `until` covers a mute
    // that runs out without a write.
    const bool stays =
        !all && !fresh && entry.input == list.token() && now_ms < entry.until && !written.contains(list_id);
    if (!stays) {
      ++kept.marked_;
      kept.unindex(list_id, entry.keys);
      Marked marked = mark_list(list_id, list, unread, rules, default_level, now_ms);
      // The token has to be taken while `list` is still the incoming one, as it is replaced by the
      // marked list below.
      entry.input = list.token();
      entry.marked = std::move(marked.list);
      entry.marks = marked.marks;
      entry.until = marked.until;
      entry.keys = keys_of(list);
      kept.index(list_id, entry.keys);
    }
    list = entry.marked;
    if (!(entry.marks == ListMarks{})) {
      marks.emplace_hint(marks.end(), list_id, entry.marks);
    }
    ++at;
  }
  drop_before(nullptr);
  kept.seen_ = true;
  kept.unread_seen_ = unread.changes().revision();
  kept.rules_seen_ = rules.changes().revision();
  kept.level_seen_ = default_level;
  return marks;
}

}  // namespace brelk::snapshot
