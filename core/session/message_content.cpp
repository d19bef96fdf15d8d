/*
 * Turns the JSON of a Matrix timeline event into client events. `timeline_event_to_message` is the
 * way in for a whole event: an edit leaves early, described from its new content, and any other
 * room message is filled in by the small readers, which each look at one part of the content.
 * `describe_message_content` picks the text to show and asks `attachment_of` for the file, whose
 * extra comes from `message_content_json`. The functions share no state, and they count on the
 * `json_read` helpers to answer null, empty or nullopt for a member that is missing.
 */
#include "core/session/message_content.h"

#include <vector>

#include "base/text/json_read.h"

namespace brelk::session {

namespace {

using json_read::at;
using json_read::string_at;
using json_read::text_at;
using nlohmann::json;

constexpr std::size_t kMaxMentions = 500;

}  // namespace

std::vector<std::string> json_get_mentions(const json& content) {
  // Entries that are not strings are dropped before the cut, so they use up none of the 500
  // places: a 7 followed by 600 ids yields the first 500 ids.
  std::vector<std::string> mentions = json_read::strings_of(at(content, "m.mentions", "user_ids"));
  if (mentions.size() > kMaxMentions) {
    mentions.resize(kMaxMentions);
  }
  return mentions;
}

std::optional<json> json_get_poll(const json& content) {
  const json& poll = at(content, "org.zorv.poll");
  if (string_at(poll, "q") && json_read::array_at(poll, "a").size() >= 2) {
    // The whole object is handed on, with members that were not looked at; the types of the
    // answers are not checked either.
    return poll;
  }
  return std::nullopt;
}

std::optional<std::string> json_get_relates_to(const json& content) {
  if (text_at(content, "m.relates_to", "rel_type") == "m.thread") {
    return string_at(content, "m.relates_to", "event_id");
  }
  return std::nullopt;
}

std::optional<std::string> reply_target_of(const json& content) {
  const json& relation = at(content, "m.relates_to");
  const json& rel_type = at(relation, "rel_type");
  // An explicit null counts the same as a missing "rel_type".
  const bool plain_reply = rel_type.is_null();
  // A flag that is missing or is not the boolean true compares unequal to true, so such a thread
  // message counts as a real reply.
  const bool thread_reply = rel_type == "m.thread" && at(relation, "is_falling_back") != true;
  if (!plain_reply && !thread_reply) {
    return std::nullopt;
  }
  return string_at(relation, "m.in_reply_to", "event_id");
}

std::optional<std::string> read_forwarded_info(const json& content) {
  auto sender = string_at(content, "org.zorv.forwarded", "sender");
  if (sender && sender->starts_with("@")) {
    return sender;
  }
  return std::nullopt;
}

std::string strip_reply_fallback(std::string_view body) {
  if (body.size() <= 2 || !body.starts_with("> <")) {
    return std::string(body);
  }
  // The lines are views into `body`; nothing is copied until `kept` is built.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const auto end = body.find('\n', start);
    // The last piece has no newline after it and is added here, so `lines` holds at least one
    // entry, and a body ending in a newline ends with an empty one.
    if (end == std::string_view::npos) {
      lines.push_back(body.substr(start));
      break;
    }
    std::string_view line = body.substr(start, end - start);
    // Taking off the CR lets a CR LF blank line pass the `empty()` test below; the result is
    // joined with plain newlines.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  std::size_t first = 0;
  // Past the first line a bare ">" is enough to count as quoted.
  while (first < lines.size() && lines[first].starts_with('>')) {
    ++first;
  }
  // At most one blank line goes; further ones belong to the answer and stay.
  if (first < lines.size() && lines[first].empty()) {
    ++first;
  }
  // When all lines were quoted, `first` equals `lines.size()` and the result is empty.
  std::string kept;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) {
      kept += '\n';
    }
    kept += lines[i];
  }
  return kept;
}

namespace {

constexpr std::size_t kMostWaveformPoints = 200;
// Waveform points above this are lowered to it.
constexpr std::uint64_t kFullScale = 1024;
constexpr std::size_t kLongestAlbumId = 32;  // bytes

// A JSON number written without sign, fraction or exponent (a whole number the program built counts too).
std::optional<std::uint64_t> unsigned_of(const json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  // `is_number_integer` also holds for unsigned values, but those returned above, so only signed
  // storage gets here and the conversion cannot wrap. A float such as 1920.0 fails both tests.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

json message_content_json(const json& content) {
  if (!content.is_object()) {
    return nullptr;
  }
  const json& kind = at(content, "msgtype");
  auto is_kind = [&kind](std::string_view name) {
    return kind.is_string() && kind.get<std::string>() == name;
  };
  json details = json::object();
  const auto audio_time = unsigned_of(at(content, "org.matrix.msc1767.audio", "duration"));
  // The audio block wins whenever its duration is readable, even at 0: with 0 there and 4000 in
  // "info", no duration is stored.
  const auto time = audio_time ? audio_time : unsigned_of(at(content, "info", "duration"));
  if (time && *time > 0) {
    details["duration"] = *time;
  }
  if (is_kind("m.audio") && (!at(content, "org.matrix.msc3245.voice").is_null() ||
                             !at(content, "org.matrix.msc3245.voice.v2").is_null())) {
    details["voice"] = true;
    if (const json& points = at(content, "org.matrix.msc1767.audio", "waveform"); points.is_array()) {
      json waveform = json::array();
      for (std::size_t i = 0; i < points.size() && i < kMostWaveformPoints; ++i) {
        // An unreadable point becomes 0 instead of being skipped, so the later points keep their
        // positions: 2048, -5, 3 gives 1024, 0, 3.
        waveform.push_back(std::min(unsigned_of(points[i]).value_or(0), kFullScale));
      }
      details["waveform"] = std::move(waveform);
    }
  }
  // Any value but null sets the note, even false; the sticker below needs the boolean true.
  if (is_kind("m.video") && !at(content, "org.zorv.brelk.video_note").is_null()) {
    details["note"] = true;
  }
  if (const json& album = at(content, "org.zorv.brelk.album");
      album.is_string() && album.get_ref<const std::string&>().size() <= kLongestAlbumId) {
    details["album"] = album;
  }
  if (is_kind("m.image") && at(content, "org.zorv.brelk.sticker") == json(true)) {
    details["sticker"] = true;
  }
  // Width and height are read apart from each other and for any message type; a 0 is kept, unlike
  // a duration of 0.
  for (const char* side : {"w", "h"}) {
    if (auto pixels = unsigned_of(at(content, "info", side))) {
      details[side] = *pixels;
    }
  }
  if (auto geo = string_at(content, "geo_uri")) {
    details["geo_uri"] = *geo;
  }
  return details.empty() ? json() : details;
}

std::optional<records::FileMeta> attachment_of(const json& content) {
  const std::string msgtype = text_at(content, "msgtype");
  if (msgtype != "m.image" && msgtype != "m.video" && msgtype != "m.audio" && msgtype != "m.file") {
    return std::nullopt;
  }
  records::FileMeta file;
  // Without a "filename" the body serves as the name, which is why `describe_message_content` then
  // shows no caption.
  file.name = string_at(content, "filename").value_or(text_at(content, "body"));
  file.size = json_read::nonneg_i64_at(content, "info", "size").value_or(0);
  file.mime = string_at(content, "info", "mimetype").value_or("application/octet-stream");
  // The check above leaves only types that start with "m.", so "m.image" becomes "image".
  file.kind = msgtype.substr(2);
  file.extra = message_content_json(content);
  return file;
}

MessageDescription describe_message_content(const json& content) {
  const std::string msgtype = text_at(content, "msgtype");
  const std::string body = text_at(content, "body");
  if (msgtype == "m.text" || msgtype == "m.notice") {
    return {body, std::nullopt};
  }
  if (msgtype == "m.emote") {
    return {"* " + body, std::nullopt};
  }
  if (auto file = attachment_of(content)) {
    auto name = string_at(content, "filename");
    return {name && *name != body ? body : std::string(), std::move(file)};
  }
  // This has to come before the bracketed form, which would show "[]" for an empty type.
  if (msgtype.empty()) {
    return {body, std::nullopt};
  }
  return {"[" + msgtype + "]", std::nullopt};
}

std::optional<state::ClientEvent> timeline_event_to_message(const std::string& room, const json& event,
                                                            bool encrypted) {
  if (text_at(event, "type") != "m.room.message") {
    return std::nullopt;
  }
  const json& content = at(event, "content");
  const json& relation = at(content, "m.relates_to");
  if (text_at(relation, "rel_type") == "m.replace") {
    // An edit that names no target event falls through and is reported as an ordinary message.
    if (auto replaced = string_at(relation, "event_id")) {
      const json& fresh = at(content, "m.new_content");
      // Without an "m.new_content" object the edit is described from the outer content.
      const json& source = fresh.is_object() ? fresh : content;
      return state::MessageEditedEvent{room,
                                       *replaced,
                                       describe_message_content(source).text,
                                       source,
                                       text_at(event, "sender"),
                                       json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0)};
    }
  }
  state::MessageEvent message;
  message.room = room;
  message.event_id = text_at(event, "event_id");
  message.sender = text_at(event, "sender");
  message.ts = json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0);
  message.transaction_id = string_at(event, "unsigned", "transaction_id");
  message.reply_to = reply_target_of(content);
  message.thread = json_get_relates_to(content);
  message.mentions = json_get_mentions(content);
  message.forwarded_from = read_forwarded_info(content);
  message.poll = json_get_poll(content);
  message.msgtype = text_at(content, "msgtype");
  auto described = describe_message_content(content);
  // Stripping comes after the description, so a file's caption loses its quoted lines too, while
  // `content` below keeps the original body.
  message.text = strip_reply_fallback(described.text);
  message.file = std::move(described.file);
  message.content = content;
  message.encrypted = encrypted;
  return message;
}

}  // namespace brelk::session
