/*
 * Builds the JSON messages the UI shows and applies edits to them in place. `build_message_json`
 * starts from the base object and adds optional keys, while `apply_message_edit` later works on
 * such an object and trusts a key only after checking its type.
 */
#include "core/chat/message_view.h"

#include <fmt/format.h>

namespace brelk::chat {

std::string message_time(std::uint64_t ts) {
  // `ts` is in milliseconds: 90'300'000 is 25 full hours, so hour 1, and 1505 full minutes, so
  // minute 5, which gives "01:05".
  return fmt::format("{:02}:{:02}", (ts / 3'600'000) % 24, (ts / 60'000) % 60);
}

json file_view_json(const records::FileMeta& file) {
  json view = {
      {"name", file.name}, {"size", ""}, {"bytes", file.size}, {"kind", file.kind}, {"mime", file.mime}};
  // Merged last, so a `name` in `extra` replaces the file's own.
  merge_json_object(view, file.extra);
  return view;
}

json base_message_json(const std::string& id, const std::string& author, const std::string& text,
                       std::uint64_t ts, const records::FileMeta* file) {
  json message = {{"id", id}, {"author", author}, {"time", message_time(ts)}, {"text", text}, {"ts", ts}};
  if (file != nullptr) {
    message["file"] = file_view_json(*file);
  }
  return message;
}

json& add_thread_key(json& message, const std::optional<std::string>& thread) {
  if (thread) {
    message["thread"] = *thread;
  }
  return message;
}

void merge_json_object(json& target, const json& source) {
  if (!target.is_object() || !source.is_object()) {
    return;
  }
  for (const auto& [key, value] : source.items()) {
    target[key] = value;
  }
}

json build_message_json(const MessageRecord& record) {
  json message = base_message_json(record.id, record.author, record.text, record.ts,
                                   record.file ? &*record.file : nullptr);
  if (record.fwd) {
    message["fwd"] = *record.fwd;
  }
  if (record.poll) {
    message["poll"] = *record.poll;
  }
  add_thread_key(message, record.thread);
  if (record.utd) {
    message["utd"] = true;
    if (record.utd_final) {
      message["utdFinal"] = true;
    }
  }
  // Only the text is blanked; file, poll and the other keys stay.
  if (record.deleted) {
    message["deleted"] = true;
    message["text"] = "";
  }
  if (record.edited) {
    message["edited"] = true;
    message["editedTs"] = record.edited_ts;
  }
  if (record.reply_to) {
    message["replyTo"] = *record.reply_to;
  }
  return message;
}

bool apply_message_edit(json& message, std::uint64_t edit_ts, const std::string& text) {
  auto deleted = message.find("deleted");
  if (deleted != message.end() && deleted->is_boolean() && deleted->get<bool>()) {
    return false;
  }
  auto edited_ts = message.find("editedTs");
  // The sign is checked before the unsigned read, since -5 would turn into a huge time that beats
  // any real edit. An equal time passes.
  if (edited_ts != message.end() && edited_ts->is_number_integer() &&
      (edited_ts->is_number_unsigned() || edited_ts->get<std::int64_t>() >= 0) &&
      edited_ts->get<std::uint64_t>() > edit_ts) {
    return false;
  }
  bool changed = true;
  auto old_text = message.find("text");
  auto edited = message.find("edited");
  // A same-text edit still counts as a change when the message was not marked edited, because the
  // mark itself is new.
  if (old_text != message.end() && old_text->is_string() && old_text->get<std::string>() == text &&
      edited != message.end() && edited->is_boolean()) {
    changed = !edited->get<bool>();
  }
  message["text"] = text;
  message["edited"] = true;
  // Stored even when the answer is false, so that an edit older than this one loses later.
  message["editedTs"] = edit_ts;
  return changed;
}

}  // namespace brelk::chat
