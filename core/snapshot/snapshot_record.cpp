/*
 * Writes a built snapshot as JSON text, member by member. The plain keys come from the record,
 * while channels, direct chats, messages, servers and users are written from their own containers
 * and can reuse the texts of an earlier writing. parts() merges the two sources into one run of
 * keys in byte order, text() joins the result, and snapshot_json() parses it back.
 */
#include "core/snapshot/snapshot_record.h"

#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk::snapshot {

std::string Snapshot::text() const {
  return parts().text();
}

records::RecordParts Snapshot::parts() const {
  records::RecordParts parts;
  // With no `texts` this gets null, and nothing is reused.
  KeptRecordTexts::Writing kept(texts.get());
  using Named = std::vector<std::pair<std::string_view, std::shared_ptr<const std::string>>>;
  const auto add_channels = [&] {
    Named lists;
    lists.reserve(channels.size());
    for (const auto& [list_id, entries] : channels) {
      lists.emplace_back(list_id, records::kept_array_text(entries, kept.entries(list_id), &ChannelEntry::id,
                                                           write_channel_entry, entries.token()));
    }
    parts.add_object("channels", lists);
  };
  const auto add_messages = [&] {
    // The rooms' lists are already written texts, so only pointers are copied here.
    Named rooms(messages.begin(), messages.end());
    parts.add_object("messages", rooms);
  };
  const auto server_id = [](const ServerEntry& server) -> std::string_view {
    const nlohmann::json* id = server_field(server, "id");
    // The view points into the server's own JSON, so it is good only while that entry lives
    // unchanged. An id that is absent or no string gives an empty view.
    return id != nullptr && id->is_string() ? std::string_view(id->get_ref<const std::string&>()) : "";
  };
  // The keys kept apart, in byte order.
  const std::pair<std::string_view, std::function<void()>> apart[] = {
      {"channels", add_channels},
      {"dms",
       [&] {
         parts.add("dms",
                   records::kept_array_text(dms, kept.dms(), &DmView::room_id, write_dm_view, dms.token()));
       }},
      {"messages", add_messages},
      {"servers",
       [&] {
         parts.add_array("servers",
                         records::kept_array_pieces(servers, kept.servers(), server_id, write_server));
       }},
      {"users",
       [&] { parts.add("users", records::kept_object_text(*users, kept.users(), write_user, users)); }}};
  std::size_t next = 0;
  for (const auto& [key, value] : record.items()) {
    // This is a merge of two sorted runs, so `apart` must stay in byte order. With record keys
    // "invites", "me" and "rev", channels and dms are written before "invites", nothing before
    // "me", messages before "rev", and servers and users by the loop at the end.
    for (; next < std::size(apart) && apart[next].first < key; ++next) {
      apart[next].second();
    }
    if (next < std::size(apart) && apart[next].first == key) {
      // `next` stays where it is, so the container's member is written before the next greater key
      // or at the end.
      continue;  // the entries kept apart stand for it
    }
    records::TextWriter out;
    out.value(value);
    parts.add(key, std::make_shared<const std::string>(out.take()));
  }
  for (; next < std::size(apart); ++next) {
    apart[next].second();
  }
  return parts;
}

nlohmann::json snapshot_json(const Snapshot& snapshot) {
  return nlohmann::json::parse(snapshot.text());
}

}  // namespace brelk::snapshot
