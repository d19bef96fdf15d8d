#include "core/snapshot/snapshot_record.h"

#include <functional>
#include <iterator>
#include <string_view>
#include <utility>

namespace brelk::snapshot {

namespace {

// Rough sizes of the parts of a record's text, taken large rather than small.
constexpr std::size_t kChannelEntryBytes = 400;
constexpr std::size_t kUserBytes = 160;
constexpr std::size_t kRestBytes = 64 * 1024;

void write_messages(records::TextWriter& out, const MessageTexts& messages) {
  out.begin_object();
  for (const auto& [room, text] : messages) {
    out.key(room);
    out.value_text(*text);
  }
  out.end_object();
}

std::size_t message_bytes(const MessageTexts& messages) {
  std::size_t bytes = 0;
  for (const auto& [room, text] : messages) {
    bytes += room.size() + text->size() + 4;
  }
  return bytes;
}

}  // namespace

std::string Snapshot::text() const {
  return text_with_revision().text;
}

Snapshot::Text Snapshot::text_with_revision() const {
  Text written;
  records::TextWriter out;
  out.reserve(kRestBytes + entry_count(channels) * kChannelEntryBytes + users.size() * kUserBytes +
              message_bytes(messages));
  const auto write_servers = [&] {
    out.begin_array();
    for (const ServerEntry& server : servers) {
      write_server(out, server);
    }
    out.end_array();
  };
  // The keys kept apart, in byte order.
  const std::pair<std::string_view, std::function<void()>> apart[] = {
      {"channels", [&] { write_channel_lists(out, channels, entry_texts.get()); }},
      {"dms", [&] { write_dm_views(out, dms); }},
      {"messages", [&] { write_messages(out, messages); }},
      {"servers", write_servers},
      {"users", [&] { write_users(out, users); }}};
  std::size_t next = 0;
  out.begin_object();
  for (const auto& [key, value] : record.items()) {
    for (; next < std::size(apart) && apart[next].first < key; ++next) {
      out.key(apart[next].first);
      apart[next].second();
    }
    if (next < std::size(apart) && apart[next].first == key) {
      continue;  // the entries kept apart stand for it
    }
    out.key(key);
    const std::size_t at = out.text().size();
    out.value(value);
    if (key == "rev") {
      written.rev_at = at;
      written.rev_size = out.text().size() - at;
    }
  }
  for (; next < std::size(apart); ++next) {
    out.key(apart[next].first);
    apart[next].second();
  }
  out.end_object();
  written.text = out.take();
  return written;
}

nlohmann::json snapshot_json(const Snapshot& snapshot) {
  return nlohmann::json::parse(snapshot.text());
}

}  // namespace brelk::snapshot
