#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/snapshot/channel_entry.h"

namespace brelk::snapshot {

// A built snapshot: the record, with its channel lists kept apart and typed until its text is written.
struct Snapshot {
  nlohmann::json record = nlohmann::json::object();  // every key but `channels`
  ChannelLists channels;

  // The whole record as compact JSON text, keys in byte order: what the page receives.
  std::string text() const;
};

// The whole record as a JSON value, read back from its text.
nlohmann::json snapshot_json(const Snapshot& snapshot);

}  // namespace brelk::snapshot
