#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/records/notify_rules.h"
#include "core/snapshot/channel_entry.h"
#include "core/state/notify_rule_table.h"
#include "core/state/unread_table.h"

// The unread counts and notification state of the snapshot's channel entries.
namespace brelk::snapshot {

// What a list's channels give its server's entry; a list whose marks are all none is left out.
struct ListMarks {
  std::uint32_t mentions = 0;  // of every channel with counts, muted or not
  bool unread = false;         // a channel still unread once mutes stripped theirs
  bool operator==(const ListMarks&) const = default;
};
using ServerMarks = std::map<std::string, ListMarks, std::less<>>;

// Each list's marked entries as a build made them, kept while the list, the counts and rules of its rooms,
// its server's rule and the default level stay, and until one of its mutes ends. One build at a time uses
// it; a build that finds it in use marks every list.
class KeptChannelMarks {
 public:
  KeptChannelMarks() = default;
  KeptChannelMarks(const KeptChannelMarks&) = delete;
  KeptChannelMarks& operator=(const KeptChannelMarks&) = delete;

  void forget();
  // Lists marked rather than kept.
  std::uint64_t marked() const;

 private:
  friend ServerMarks mark_channels(ChannelLists&, const state::UnreadTable&, const state::NotifyRuleTable&,
                                   records::Level, std::uint64_t, KeptChannelMarks&);

  struct Kept {
    std::shared_ptr<const void> input;  // the list as it came, held so that its address stays its own
    ChannelList marked;
    ListMarks marks;
    std::uint64_t until = 0;        // the first of its mutes ends then
    std::vector<std::string> keys;  // of the counts and rules it was made of
  };

  void index(const std::string& list_id, const std::vector<std::string>& keys);
  void unindex(const std::string& list_id, const std::vector<std::string>& keys);

  mutable std::mutex mutex_;
  std::map<std::string, Kept, std::less<>> lists_;
  std::unordered_map<std::string, std::vector<std::string>> lists_of_;  // by count or rule key
  bool seen_ = false;
  std::uint64_t unread_seen_ = 0;
  std::uint64_t rules_seen_ = 0;
  records::Level level_seen_ = records::Level::all;
  std::uint64_t marked_ = 0;
};

// Marks every entry with its room's unread counts (but a chat's call entry, whose chat shows them) and its
// notification state from its own rule and its list's server's; mutes strip the unread figures. State lock
// held. Lists come from `kept` while what they are made of stays.
ServerMarks mark_channels(ChannelLists& channels, const state::UnreadTable& unread,
                          const state::NotifyRuleTable& rules, records::Level default_level,
                          std::uint64_t now_ms, KeptChannelMarks& kept);

}  // namespace brelk::snapshot
