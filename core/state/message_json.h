#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/records/attachment.h"
#include "core/state/message_record.h"

// How a cached message is written for the page. The snapshot writes these objects with byte-ordered keys.
namespace brelk::state {

// "HH:MM" of the UTC time of day of `ts`.
std::string message_time(std::uint64_t ts);

// The `file` object: name, size "", bytes, kind, mime, the upload's progress when given, then the keys of
// `extra`, which win over the described ones.
nlohmann::json file_json(const records::FileMeta& file, std::optional<double> progress = std::nullopt);

// What the written file shows as a sticker mark and as its name (none when that is not text).
bool is_sticker(const records::FileMeta& file);
std::optional<std::string> shown_file_name(const records::FileMeta& file);

// {id, author, time, text, ts} and what the record carries beyond them; false flags are left out.
nlohmann::json message_json(const MessageRecord& message);

}  // namespace brelk::state
