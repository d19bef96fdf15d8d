/*
 * Sends a file as a room message in a fixed order: check the room and the size, find out whether
 * the room is encrypted, upload the bytes, then send an event that points to the upload. The
 * encryption answer decides whether the bytes are sealed first, and the upload returns either a
 * "file" or a "url" entry for the message content. An error ends the sequence, with "upload" or
 * "send" added to its text for the later steps.
 */
#include "core/chat/file_send.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/text/json_read.h"
#include "base/text/mime.h"
#include "core/chat/env.h"
#include "core/chat/file_extras.h"
#include "platform/matrix/client.h"
#include "platform/matrix/crypto/attachment.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {
namespace {

// Doubles hold every integer up to 2^53 exactly; the standard message leaves out a size from there
// on.
constexpr std::uint64_t kLargestExactSize = std::uint64_t{1} << 53;
constexpr std::size_t kWaveformLength = 200;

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

// A reply alone is enough to need the custom form, even when the file has no special kind.
bool is_plain_attachment(const FileMessage& message) {
  return message.kind.is_null() && !message.reply_to;
}

// The standard message of the type, as the library's attachment send makes it.
json standard_content(const FileMessage& message, std::uint64_t size) {
  // A type that does not parse becomes "application/octet-stream" here and so gives "m.file". The
  // custom form below uses the type as given.
  const std::string mime = text::mime_or_octet_stream(message.mime);
  json info = {{"mimetype", mime}};
  if (size < kLargestExactSize) {
    info["size"] = size;
  }
  return {{"msgtype", msgtype_for_mime(mime)}, {"body", message.name}, {"info", std::move(info)}};
}

json custom_content(const FileMessage& message, std::uint64_t size) {
  json info = {{"mimetype", message.mime}, {"size", size}};
  // Body and filename are equal, which fetched_message reads as a file without a caption.
  json content = {
      {"msgtype", msgtype_for_mime(message.mime)}, {"body", message.name}, {"filename", message.name}};
  // The kind may be null, when only a reply led here; then none of the marker branches applies.
  const json& kind = message.kind;
  if (const json& voice = json_read::at(kind, "voice"); voice.is_object()) {
    const std::uint64_t duration = json_read::u64_at(voice, "duration").value_or(0);
    info["duration"] = duration;
    content["org.matrix.msc1767.audio"] = {
        {"duration", duration},
        {"waveform", waveform_from_json(json_read::at(voice, "waveform"), kWaveformLength)}};
    content["org.matrix.msc3245.voice"] = json::object();
  }
  if (const json& note = json_read::at(kind, "note"); note.is_object()) {
    info["duration"] = json_read::u64_at(note, "duration").value_or(0);
    for (const char* key : {"w", "h"}) {
      if (auto pixels = json_read::u64_at(note, key)) {
        info[key] = *pixels;
      }
    }
    content["org.zorv.brelk.video_note"] = json::object();
  }
  if (auto album = json_read::string_at(kind, "album")) {
    content["org.zorv.brelk.album"] = *album;
  }
  // Moved in last, because the voice and note branches still add to it.
  content["info"] = std::move(info);
  if (message.reply_to) {
    content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", *message.reply_to}}}};
  }
  return content;
}

}  // namespace

// An unknown state is an error and never false, since false would make the caller upload the file
// in the clear.
rt::Task<Result<bool>> file_needs_encryption(std::shared_ptr<matrix::Client> client, std::string room_id) {
  if (auto encryption = matrix::device_encryption(client)) {
    auto encrypted = co_await encryption->room_is_encrypted(room_id);
    if (!encrypted) {
      co_return fail(std::move(encrypted.error()).context("room encryption unknown"));
    }
    co_return *encrypted;
  }
  auto state = co_await client->get_state(room_id, "m.room.encryption", "");
  if (!state) {
    co_return fail(std::move(state.error()).context("room encryption unknown"));
  }
  // Without device encryption the room's state decides: an existing encryption event refuses the
  // file, and only its absence allows a plain upload.
  if (state->has_value()) {
    co_return fail("the room is encrypted and this session cannot encrypt");
  }
  co_return false;
}

rt::Task<Result<json>> upload_attachment(std::shared_ptr<matrix::Client> client,
                                         std::shared_ptr<const std::vector<std::uint8_t>> content,
                                         std::string mime, std::string name, bool encrypted,
                                         UploadProgress progress) {
  // Static, so the reference stays valid while the coroutine is suspended. For real content the
  // shared pointer parameter keeps the bytes alive.
  static const std::vector<std::uint8_t> kNothing;
  const std::vector<std::uint8_t>& bytes = content ? *content : kNothing;
  if (encrypted) {
    auto sealed = matrix::crypto::encrypt_attachment(bytes);
    if (!sealed) {
      co_return fail(std::move(sealed.error()));
    }
    std::string ciphertext(sealed->ciphertext.begin(), sealed->ciphertext.end());
    // The name stays inside the encrypted message.
    auto url = co_await client->upload(std::move(ciphertext), "application/octet-stream", std::nullopt,
                                       std::move(progress));
    if (!url) {
      co_return fail(std::move(url.error()));
    }
    // The address is known only after the upload, so it must be filled in before the file entry is
    // turned into JSON.
    sealed->file.url = *url;
    co_return json{{"file", sealed->file.to_json()}};
  }
  auto url = co_await client->upload(std::string(bytes.begin(), bytes.end()),
                                     text::mime_or_octet_stream(mime), std::move(name), std::move(progress));
  if (!url) {
    co_return fail(std::move(url.error()));
  }
  co_return json{{"url", *url}};
}

json file_message_content(const FileMessage& message, const json& upload, std::uint64_t size) {
  json content =
      is_plain_attachment(message) ? standard_content(message, size) : custom_content(message, size);
  // Adds the upload's single entry, "file" for sealed bytes or "url" for plain ones.
  for (const auto& [key, value] : upload.items()) {
    content[key] = value;
  }
  return content;
}

rt::Task<Result<std::string>> send_file_message(std::shared_ptr<matrix::Client> client,
                                                std::shared_ptr<RoomDirectory> rooms, FileMessage message,
                                                UploadProgress progress, std::string transaction_id) {
  // Without a directory the room check is skipped.
  if (rooms && !rooms->knows_room(message.room_id)) {
    co_return fail("unknown room " + message.room_id);
  }
  const std::uint64_t total = message.content ? message.content->size() : 0;
  if (auto limit = co_await client->max_upload_size(); limit && total > *limit) {
    co_return fail(fmt::format("file too large: {} > {} bytes", total, *limit));
  }
  // Each count is passed on once, so the end of the upload is reported once, whoever sees it first. The
  // ciphertext is as long as the file, so the HTTP layer's count is the file's.
  auto last = std::make_shared<std::atomic<std::uint64_t>>(std::numeric_limits<std::uint64_t>::max());
  UploadProgress report = [progress, total, last](std::uint64_t sent, std::uint64_t) {
    sent = std::min(sent, total);
    if (progress && last->exchange(sent) != sent) {
      progress(sent, total);
    }
  };
  report(0, total);
  auto encrypted = co_await file_needs_encryption(client, message.room_id);
  if (!encrypted) {
    co_return fail(std::move(encrypted.error()).context("upload"));
  }
  auto upload =
      co_await upload_attachment(client, message.content, message.mime, message.name, *encrypted, report);
  if (!upload) {
    co_return fail(std::move(upload.error()).context("upload"));
  }
  // Reports the end even if the HTTP layer never counted up to it; a repeat is swallowed by the
  // check above.
  report(total, total);
  // The caller chooses the transaction id. In Matrix, repeating a send with the same id from the
  // same device does not create a second event.
  auto sent = co_await matrix::send_room_event(client, message.room_id, "m.room.message",
                                               file_message_content(message, *upload, total), transaction_id);
  if (!sent) {
    co_return fail(std::move(sent.error()).context("send"));
  }
  co_return std::move(*sent);
}

}  // namespace brelk::chat
