#include "core/chat/message_send.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text/json_read.h"
#include "core/chat/env.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {
namespace {

std::string msgtype_for_mime(const std::string& mime) {
  if (mime.starts_with("image/")) {
    return "m.image";
  }
  if (mime.starts_with("video/")) {
    return "m.video";
  }
  if (mime.starts_with("audio/")) {
    return "m.audio";
  }
  return "m.file";
}

Result<void> check_room(const std::shared_ptr<RoomDirectory>& rooms, const std::string& room_id) {
  if (rooms && !rooms->knows_room(room_id)) {
    return fail("unknown room " + room_id);
  }
  return {};
}

rt::Task<std::optional<std::uint64_t>> upload_limit(matrix::Client& client) {
  matrix::ApiRequest request;
  request.path = {"_matrix", "client", "v1", "media", "config"};
  auto config = co_await client.call(std::move(request));
  if (!config) {
    co_return std::nullopt;
  }
  co_return json_read::nonneg_i64_at(*config, "m.upload.size");
}

}  // namespace

bool is_call_line(std::string_view text) {
  return text.starts_with(kCallLinePrefix);
}

json text_message_content(const TextMessage& message) {
  const bool silent = std::ranges::find(message.mentions, "@silent") != message.mentions.end();
  const bool call_line = is_call_line(message.text);
  json content = {{"msgtype", silent || call_line ? "m.notice" : "m.text"}, {"body", message.text}};
  if (message.html && !call_line) {
    content["format"] = "org.matrix.custom.html";
    content["formatted_body"] = *message.html;
  }
  json users = json::array();
  bool room = false;
  for (const auto& entry : message.mentions) {
    if (entry == "@room") {
      room = true;
    } else if (entry != "@silent") {
      users.push_back(entry);
    }
  }
  content["m.mentions"] = {{"user_ids", std::move(users)}};
  if (room) {
    content["m.mentions"]["room"] = true;
  }
  if (message.thread) {
    content["m.relates_to"] = {{"rel_type", "m.thread"},
                               {"event_id", *message.thread},
                               {"is_falling_back", !message.reply_to.has_value()},
                               {"m.in_reply_to", {{"event_id", message.reply_to.value_or(*message.thread)}}}};
  } else if (message.reply_to) {
    content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", *message.reply_to}}}};
  }
  return content;
}

rt::Task<Result<std::string>> send_text_message(std::shared_ptr<matrix::Client> client,
                                                std::shared_ptr<RoomDirectory> rooms, TextMessage message,
                                                std::string transaction_id) {
  if (auto known = check_room(rooms, message.room_id); !known) {
    co_return fail(known.error());
  }
  auto sent = co_await matrix::send_room_event(client, message.room_id, "m.room.message",
                                               text_message_content(message), transaction_id);
  if (!sent) {
    co_return fail(std::move(sent.error()).context("send"));
  }
  co_return std::move(*sent);
}

json file_message_content(const FileMessage& message, const std::string& url, std::uint64_t size) {
  json info = {{"mimetype", message.mime}, {"size", size}};
  json content = {{"msgtype", msgtype_for_mime(message.mime)}, {"body", message.name}, {"url", url}};
  if (message.kind.is_object()) {
    if (auto voice = message.kind.find("voice"); voice != message.kind.end()) {
      content["msgtype"] = "m.audio";
      info["duration"] = voice->value("duration", json(nullptr));
      content["org.matrix.msc1767.audio"] = {{"duration", voice->value("duration", json(nullptr))},
                                             {"waveform", voice->value("waveform", json(nullptr))}};
      content["org.matrix.msc3245.voice"] = json::object();
    } else if (auto note = message.kind.find("note"); note != message.kind.end()) {
      content["msgtype"] = "m.video";
      info["duration"] = note->value("duration", json(nullptr));
      info["w"] = note->value("w", json(nullptr));
      info["h"] = note->value("h", json(nullptr));
      content["org.zorv.brelk.video_note"] = true;
    } else if (auto album = message.kind.find("album"); album != message.kind.end()) {
      content["org.zorv.brelk.album"] = *album;
    }
  }
  content["info"] = std::move(info);
  if (message.reply_to) {
    content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", *message.reply_to}}}};
  }
  return content;
}

rt::Task<Result<std::string>> send_file_message(std::shared_ptr<matrix::Client> client,
                                                std::shared_ptr<RoomDirectory> rooms, FileMessage message,
                                                UploadProgress progress, std::string transaction_id) {
  if (auto known = check_room(rooms, message.room_id); !known) {
    co_return fail(known.error());
  }
  const std::uint64_t total = message.content ? message.content->size() : 0;
  if (auto limit = co_await upload_limit(*client); limit && total > *limit) {
    co_return fail(fmt::format("file too large: {} > {} bytes", total, *limit));
  }
  if (progress) {
    progress(0, total);
  }
  std::string bytes = message.content ? std::string(message.content->begin(), message.content->end()) : "";
  auto url = co_await client->upload(std::move(bytes), message.mime, message.name);
  if (!url) {
    co_return fail(std::move(url.error()).context("upload"));
  }
  if (progress) {
    progress(total, total);
  }
  auto sent = co_await matrix::send_room_event(client, message.room_id, "m.room.message",
                                               file_message_content(message, *url, total), transaction_id);
  if (!sent) {
    co_return fail(std::move(sent.error()).context("send"));
  }
  co_return std::move(*sent);
}

}  // namespace brelk::chat
