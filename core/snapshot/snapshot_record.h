#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/records/record_parts.h"
#include "core/snapshot/channel_entry.h"
#include "core/snapshot/channel_list.h"
#include "core/snapshot/dm_view.h"
#include "core/snapshot/kept_record_texts.h"
#include "core/snapshot/server_entry.h"
#include "core/snapshot/user_stub.h"

namespace brelk::snapshot {

// Room id -> the room's `messages` list as written text, shared with the builds that keep it.
using MessageTexts = std::map<std::string, std::shared_ptr<const std::string>>;

// A built snapshot: the record, with its servers, channel lists, direct chats, messages and users kept
// apart until its text is written.
struct Snapshot {
  nlohmann::json record = nlohmann::json::object();  // every key but the ones kept apart
  ChannelLists channels;
  SharedList<DmView> dms;  // newest first
  MessageTexts messages;
  std::vector<ServerEntry> servers;
  std::shared_ptr<const UserTable> users = std::make_shared<const UserTable>();  // shared with later builds
  // Where the texts of its pieces are kept between writings; none: each writing writes them all.
  std::shared_ptr<KeptRecordTexts> texts{};

  // The whole record as compact JSON text, keys in byte order: what the page receives.
  std::string text() const;
  // That text as its top-level members, keys in byte order: a member whose pieces stayed since the last
  // writing (see `texts`) shares that writing's texts.
  records::RecordParts parts() const;
};

// The whole record as a JSON value, read back from its text.
nlohmann::json snapshot_json(const Snapshot& snapshot);

}  // namespace brelk::snapshot
