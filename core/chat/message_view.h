#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/records/attachment.h"

namespace brelk::chat {

using json = nlohmann::json;

// A message as the history and pin lists hand it over, before it becomes the UI's record.
struct MessageRecord {
  std::string id;
  std::string author;
  std::string text;
  std::optional<records::FileMeta> file;
  std::optional<std::string> reply_to;
  std::optional<std::string> fwd;
  std::optional<std::string> thread;
  std::optional<json> poll;
  std::uint64_t ts = 0;
  std::uint64_t edited_ts = 0;
  bool utd = false;
  bool utd_final = false;
  bool deleted = false;
  bool edited = false;
};

// "HH:MM" of the UTC time of day of `ts`.
std::string message_time(std::uint64_t ts);

// The `file` object the UI reads: name, size "", bytes, kind, mime, then the keys of `extra`.
json file_view_json(const records::FileMeta& file);

// {id, author, time, text, ts} and `file` when one is given.
json base_message_json(const std::string& id, const std::string& author, const std::string& text,
                       std::uint64_t ts, const records::FileMeta* file);

json& add_thread_key(json& message, const std::optional<std::string>& thread);

// Copies every key of `source` into `target` when both are objects.
void merge_json_object(json& target, const json& source);

// The whole record; false flags are left out, never written as false.
json build_message_json(const MessageRecord& record);

// The one rule for an edit of a shown message: deleted messages and newer edits win. Answers whether
// what the UI shows changed.
bool apply_message_edit(json& message, std::uint64_t edit_ts, const std::string& text);

}  // namespace brelk::chat
