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
  out.reserve(kRestBytes + entry_count(channels) * kChannelEntryBytes + users->size() * kUserBytes +
              message_bytes(messages));
  KeptRecordTexts::Writing kept(texts.get());
  const auto write_channels = [&] {
    out.begin_object();
    for (const auto& [list_id, entries] : channels) {
      out.key(list_id);
      records::write_kept_array(out, entries, kept.entries(list_id), &ChannelEntry::id, write_channel_entry,
                                entries.token());
    }
    out.end_object();
  };
  const auto server_id = [](const ServerEntry& server) -> std::string_view {
    const nlohmann::json* id = server_field(server, "id");
    return id != nullptr && id->is_string() ? std::string_view(id->get_ref<const std::string&>()) : "";
  };
  // The keys kept apart, in byte order.
  const std::pair<std::string_view, std::function<void()>> apart[] = {
      {"channels", write_channels},
      {"dms",
       [&] {
         records::write_kept_array(out, dms, kept.dms(), &DmView::room_id, write_dm_view, dms.token());
       }},
      {"messages", [&] { write_messages(out, messages); }},
      {"servers", [&] { records::write_kept_array(out, servers, kept.servers(), server_id, write_server); }},
      {"users", [&] { records::write_kept_object(out, *users, kept.users(), write_user, users); }}};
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
