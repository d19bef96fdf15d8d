#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/records/text_writer.h"
#include "core/notify/room_notify_state.h"
#include "core/snapshot/channel_facts.h"
#include "core/snapshot/channel_list.h"
#include "core/snapshot/space_lists.h"

// The snapshot's channel lists, kept typed until the record's text is written: they are most of the
// record, and a JSON tree of them cost more than everything else the build does.
namespace brelk::snapshot {

struct ChannelEntry {
  std::string id{};  // the room id; a voice channel's is "voice:" and the room id
  std::string name{};
  bool voice = false;
  std::vector<std::string> in_call{};  // a voice channel's call
  // A server's channel (or one of the other rooms) has flags, a category and its kind's keys; the entry of
  // a call in a direct chat or a group has none of them.
  bool listed = true;
  ChannelFlags flags{};
  std::optional<SpaceCategory> category{};  // none: the default group of its kind
  bool forum = false;                       // a text channel's
  std::vector<std::string> muted{}, live{}, cameras{};
  VoiceMeta meta{};
  // Marks of the build's later steps.
  std::uint64_t unread_count = 0;  // shown as `unread` and `unreadCount` when not 0
  std::uint64_t mentions = 0;
  notify::RoomNotifyState notify{};

  bool operator==(const ChannelEntry&) const = default;
};

// By list: a server's id, "other" for the rooms no server lists, "dm" for a call in a direct chat or group.
using ChannelList = SharedList<ChannelEntry>;
using ChannelLists = std::map<std::string, ChannelList, std::less<>>;

// The entries of all lists.
std::size_t entry_count(const ChannelLists& lists);

// Each entry's text, kept from one record's writing to the next while the entry stays equal: from one
// record to the next most entries of a large account are. Entries no writing wrote are not kept past it.
// One writing at a time uses it; one that finds it in use writes every entry itself rather than wait.
class KeptEntryTexts {
 public:
  KeptEntryTexts() = default;
  KeptEntryTexts(const KeptEntryTexts&) = delete;
  KeptEntryTexts& operator=(const KeptEntryTexts&) = delete;

  // Drops everything kept, as when nobody is signed in any more.
  void forget();
  // Entry texts written so far rather than kept.
  std::uint64_t entries_written() const { return entries_written_; }

 private:
  friend void write_channel_lists(records::TextWriter&, const ChannelLists&, KeptEntryTexts*);

  struct Kept {
    ChannelEntry entry;
    std::string text;
    std::uint64_t writing = 0;  // the last that wrote it
  };

  std::mutex mutex_;
  std::map<std::string, std::unordered_map<std::string, Kept>, std::less<>> lists_;  // by list and entry id
  std::uint64_t writings_ = 0;
  std::atomic<std::uint64_t> entries_written_ = 0;
};

// As the record's `channels`: an object of lists, keys in byte order within each entry; each entry's text
// kept in `kept` when there is one.
void write_channel_lists(records::TextWriter& out, const ChannelLists& lists, KeptEntryTexts* kept = nullptr);

}  // namespace brelk::snapshot
