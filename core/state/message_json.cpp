/*
 * Turns cached message records and their file metadata into the JSON objects the page reads.
 * message_json builds the whole message and calls message_time and file_json for its parts.
 * is_sticker and shown_file_name answer from the metadata what the written file object would show,
 * so they must follow the same precedence of `extra` as file_json.
 */
#include "core/state/message_json.h"

#include <fmt/format.h>

namespace brelk::state {
namespace {

using nlohmann::json;

// The result points into `file.extra`, so it lasts only until that value changes or goes away.
const json* extra_at(const records::FileMeta& file, const char* key) {
  if (!file.extra.is_object()) {
    return nullptr;
  }
  auto found = file.extra.find(key);
  return found == file.extra.end() ? nullptr : &*found;
}

}  // namespace

std::string message_time(std::uint64_t ts) {
  // Whole days fall away: 90'300'000 ms is 25 hours or 1505 minutes, which gives 01:05.
  return fmt::format("{:02}:{:02}", (ts / 3'600'000) % 24, (ts / 60'000) % 60);
}

json file_json(const records::FileMeta& file, std::optional<double> progress) {
  json view = {
      {"name", file.name}, {"size", ""}, {"bytes", file.size}, {"kind", file.kind}, {"mime", file.mime}};
  if (progress) {
    // Set before the extras are copied, so a `progress` key in them replaces it.
    view["progress"] = *progress;
  }
  if (file.extra.is_object()) {
    for (const auto& [key, value] : file.extra.items()) {
      view[key] = value;
    }
  }
  return view;
}

bool is_sticker(const records::FileMeta& file) {
  const json* sticker = extra_at(file, "sticker");
  // Only the JSON boolean true counts; a string such as "yes" does not.
  return sticker != nullptr && *sticker == json(true);
}

std::optional<std::string> shown_file_name(const records::FileMeta& file) {
  const json* name = extra_at(file, "name");
  if (name == nullptr) {
    return file.name;
  }
  return name->is_string() ? std::optional<std::string>(name->get<std::string>()) : std::nullopt;
}

json message_json(const MessageRecord& message) {
  json out = {{"id", message.id},
              {"author", message.author},
              {"time", message_time(message.ts)},
              {"text", message.text},
              {"ts", message.ts}};
  if (message.file) {
    out["file"] = file_json(*message.file);
  }
  if (message.reply_to) {
    out["replyTo"] = *message.reply_to;
  }
  if (message.thread) {
    out["thread"] = *message.thread;
  }
  if (message.fwd) {
    out["fwd"] = *message.fwd;
  }
  if (message.poll) {
    out["poll"] = *message.poll;
  }
  if (message.edited_ts) {
    out["edited"] = true;
    out["editedTs"] = *message.edited_ts;
  }
  // A waiting message gets `utd` alone, a failed one `utd` and `utdFinal`.
  if (message.decryption != Decryption::clear) {
    out["utd"] = true;
  }
  if (message.decryption == Decryption::failed) {
    out["utdFinal"] = true;
  }
  if (message.deleted) {
    out["deleted"] = true;
  }
  if (message.ping) {
    out["ping"] = true;
  }
  return out;
}

}  // namespace brelk::state
