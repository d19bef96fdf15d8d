/*
 * Writes one channel entry straight into a TextWriter as a JSON object. `listed` and `voice`
 * decide which keys appear, and each branch stands where its keys sort, which is why `listed` is
 * tested several times instead of once. A new key has to go at its own place in that order.
 * write_muted and write_notify_level put the notification keys in between, and entry_count adds up
 * the sizes of the lists.
 */
#include "core/snapshot/channel_entry.h"

#include <string_view>

#include "core/snapshot/notify_text.h"

namespace brelk::snapshot {
namespace {

using records::TextWriter;

void strings(TextWriter& out, std::string_view key, const std::vector<std::string>& values) {
  out.key(key);
  out.begin_array();
  for (const std::string& value : values) {
    out.string(value);
  }
  out.end_array();
}

void default_group(TextWriter& out, bool voice) {
  out.begin_array();
  out.string(voice ? "Голосовые каналы" : "Текстовые каналы");
  out.string(voice ? "Voice channels" : "Text channels");
  out.end_array();
}

}  // namespace

// The keys in byte order, as the rest of the record has them.
void write_channel_entry(TextWriter& out, const ChannelEntry& entry) {
  out.begin_object();
  if (entry.listed) {
    out.key("canSend");
    out.boolean(entry.flags.can_send);
    out.key("category");
    // A category is written as a string followed by `categoryId`; without one the value is an
    // array of two names and `categoryId` is left out.
    if (entry.category) {
      out.string(entry.category->name);
      out.key("categoryId");
      out.string(entry.category->id);
    } else {
      default_group(out, entry.voice);
    }
    if (!entry.voice) {
      out.key("forum");
      out.boolean(entry.forum);
    }
  }
  out.key("id");
  out.string(entry.id);
  out.key("kind");
  out.string(entry.voice ? "voice" : "text");
  if (entry.listed && entry.voice) {
    out.key("limit");
    out.u64(entry.meta.limit);
  }
  if (entry.mentions != 0) {
    out.key("mentions");
    out.u64(entry.mentions);
  }
  if (entry.listed) {
    out.key("minLevel");
    out.i64(entry.flags.min_level);
  }
  write_muted(out, entry.notify);
  out.key("name");
  out.string(entry.name);
  write_notify_level(out, entry.notify);
  if (entry.listed) {
    out.key("private");
    out.boolean(entry.flags.is_private);
    out.key("readOnly");
    out.boolean(entry.flags.read_only);
    if (entry.voice) {
      out.key("status");
      out.string(entry.meta.status);
    }
  }
  // A count of 0 writes neither key, so `unread` is never written as false.
  if (entry.unread_count != 0) {
    out.key("unread");
    out.boolean(true);
    out.key("unreadCount");
    out.u64(entry.unread_count);
  }
  if (entry.voice) {
    strings(out, "voice", entry.in_call);
    // An unlisted call entry still gives who is in the call, but none of the further member lists.
    if (entry.listed) {
      strings(out, "voiceCams", entry.cameras);
      strings(out, "voiceLive", entry.live);
      strings(out, "voiceMuted", entry.muted);
    }
  }
  out.end_object();
}

std::size_t entry_count(const ChannelLists& lists) {
  std::size_t count = 0;
  for (const auto& [list_id, entries] : lists) {
    count += entries.size();
  }
  return count;
}

}  // namespace brelk::snapshot
