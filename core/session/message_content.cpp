#include "core/session/message_content.h"

#include "core/session/json_read.h"

namespace brelk::session {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxMentions = 500;

const json& member(const json& object, const char* key) {
  static const json null;
  if (!object.is_object()) {
    return null;
  }
  auto found = object.find(key);
  return found == object.end() ? null : *found;
}

std::optional<std::string> text_of(const json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  return std::nullopt;
}

std::string text_or_empty(const json& value) {
  return text_of(value).value_or("");
}

}  // namespace

std::vector<std::string> json_get_mentions(const json& content) {
  std::vector<std::string> mentions;
  const json& ids = member(member(content, "m.mentions"), "user_ids");
  if (!ids.is_array()) {
    return mentions;
  }
  for (const auto& id : ids) {
    if (mentions.size() == kMaxMentions) {
      break;
    }
    if (id.is_string()) {
      mentions.push_back(id.get<std::string>());
    }
  }
  return mentions;
}

std::optional<json> json_get_poll(const json& content) {
  const json& poll = member(content, "org.zorv.poll");
  const json& answers = member(poll, "a");
  if (member(poll, "q").is_string() && answers.is_array() && answers.size() >= 2) {
    return poll;
  }
  return std::nullopt;
}

std::optional<std::string> json_get_relates_to(const json& content) {
  const json& relation = member(content, "m.relates_to");
  if (member(relation, "rel_type") == "m.thread") {
    return text_of(member(relation, "event_id"));
  }
  return std::nullopt;
}

std::optional<std::string> read_forwarded_info(const json& content) {
  auto sender = text_of(member(member(content, "org.zorv.forwarded"), "sender"));
  if (sender && sender->starts_with("@")) {
    return sender;
  }
  return std::nullopt;
}

std::string strip_reply_fallback(std::string_view body) {
  std::size_t at = 0;
  bool quoted = false;
  while (at < body.size() && body.substr(at).starts_with("> ")) {
    quoted = true;
    const auto end = body.find('\n', at);
    at = end == std::string_view::npos ? body.size() : end + 1;
  }
  if (quoted && at < body.size() && body[at] == '\n') {
    ++at;
  }
  return std::string(body.substr(at));
}

json message_content_json(const json& content) {
  json details = json::object();
  const json& info = member(content, "info");
  for (const char* key : {"duration", "size", "w", "h"}) {
    if (const json& value = member(info, key); value.is_number_integer() && value.get<std::int64_t>() >= 0) {
      details[key] = value;
    }
  }
  if (member(content, "org.matrix.msc3245.voice").is_object()) {
    details["voice"] = true;
  }
  if (const json& waveform = member(member(content, "org.matrix.msc1767.audio"), "waveform");
      waveform.is_array()) {
    details["waveform"] = waveform;
  }
  for (const char* mark : {"org.zorv.video_note", "org.zorv.album"}) {
    if (const json& value = member(content, mark); !value.is_null()) {
      details[mark] = value;
    }
  }
  if (const json& geo = member(content, "geo_uri"); geo.is_string()) {
    details["geo_uri"] = geo;
  }
  return details;
}

std::optional<records::FileMeta> attachment_of(const json& content) {
  const std::string msgtype = text_or_empty(member(content, "msgtype"));
  if (msgtype != "m.image" && msgtype != "m.video" && msgtype != "m.audio" && msgtype != "m.file") {
    return std::nullopt;
  }
  const json& info = member(content, "info");
  records::FileMeta file;
  file.name = text_of(member(content, "filename")).value_or(text_or_empty(member(content, "body")));
  if (const json& size = member(info, "size"); size.is_number_integer() && size.get<std::int64_t>() >= 0) {
    file.size = size.get<std::uint64_t>();
  }
  file.mime = text_or_empty(member(info, "mimetype"));
  file.kind = file.mime.empty() ? msgtype.substr(2) : records::attachment_kind(file.mime);
  file.extra = message_content_json(content);
  return file;
}

std::optional<state::ClientEvent> timeline_event_to_message(const std::string& room, const json& event,
                                                            bool encrypted) {
  if (member(event, "type") != "m.room.message") {
    return std::nullopt;
  }
  const json& content = member(event, "content");
  const json& relation = member(content, "m.relates_to");
  if (member(relation, "rel_type") == "m.replace") {
    if (auto replaced = text_of(member(relation, "event_id"))) {
      const json& fresh = member(content, "m.new_content");
      const json& source = fresh.is_object() ? fresh : content;
      return state::MessageEditedEvent{room,
                                       *replaced,
                                       text_or_empty(member(source, "body")),
                                       source,
                                       text_or_empty(member(event, "sender")),
                                       ts_at(event).value_or(0)};
    }
  }
  state::MessageEvent message;
  message.room = room;
  message.event_id = text_or_empty(member(event, "event_id"));
  message.sender = text_or_empty(member(event, "sender"));
  message.ts = ts_at(event).value_or(0);
  message.transaction_id = text_of(member(member(event, "unsigned"), "transaction_id"));
  message.reply_to = text_of(member(member(relation, "m.in_reply_to"), "event_id"));
  message.thread = json_get_relates_to(content);
  message.mentions = json_get_mentions(content);
  message.forwarded_from = read_forwarded_info(content);
  message.poll = json_get_poll(content);
  message.msgtype = text_or_empty(member(content, "msgtype"));
  message.text = strip_reply_fallback(text_or_empty(member(content, "body")));
  message.file = attachment_of(content);
  message.content = content;
  message.encrypted = encrypted;
  return message;
}

}  // namespace brelk::session
