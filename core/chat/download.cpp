/*
 * Fetches the attachment of one room message and writes it to a new file in the downloads folder.
 * download_attachment checks the session, the event id, the event and its message type in that
 * order, so nothing is downloaded for a request that fails one of these checks. attachment_bytes
 * then returns either the plain media or the decrypted file, and the folder is asked for once the
 * bytes are there.
 */
#include "core/chat/download.h"

#include <array>

#include "base/error/coded.h"
#include "base/fs/new_file.h"
#include "base/records/event_id.h"
#include "base/text/json_read.h"
#include "core/chat/fetch_event.h"
#include "core/chat/signed_in.h"
#include "platform/matrix/client.h"
#include "platform/matrix/crypto/attachment.h"
#include "platform/matrix/error.h"

namespace brelk::chat {
namespace {

// Message types that can be saved; "m.text" or "m.location" ends as "no attachment".
constexpr std::array<std::string_view, 4> kAttachmentTypes = {"m.audio", "m.file", "m.image", "m.video"};

// The content of a room message event, or why it is none.
Result<json> message_content(const json& event) {
  // A sticker stops here although it may carry a `url`: its type is "m.sticker", not
  // "m.room.message".
  if (json_read::text_at(event, "type") != "m.room.message") {
    return fail("event type is " + json_read::text_at(event, "type"));
  }
  const json& content = json_read::object_at(event, "content");
  if (!json_read::string_at(content, "msgtype")) {
    return fail("missing field `msgtype`");
  }
  return content;
}

}  // namespace

rt::Task<Result<std::string>> attachment_bytes(std::shared_ptr<matrix::Client> client, json content,
                                               std::optional<std::size_t> max_body) {
  const json& file_block = json_read::object_at(content, "file");
  // An absent or empty `file` block means plain media, which is found through `url` instead.
  if (!file_block.empty()) {
    auto file = matrix::crypto::EncryptedFile::from_json(file_block);
    if (!file) {
      co_return fail(file.error());
    }
    auto fetched = co_await client->download(file->url, max_body);
    if (!fetched) {
      co_return fail(std::move(fetched.error()));
    }
    // An answer outside 200 to 299 still arrives as a fetched response. Without this check the
    // server's error body would go into decryption as if it were ciphertext.
    if (fetched->status < 200 || fetched->status >= 300) {
      co_return fail(matrix::parse_matrix_error(*fetched).to_error());
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(fetched->body.data());
    auto clear = matrix::crypto::decrypt_attachment(*file, {data, fetched->body.size()});
    if (!clear) {
      co_return fail(clear.error());
    }
    co_return std::string(clear->begin(), clear->end());
  }
  auto fetched = co_await client->download(json_read::text_at(content, "url"), max_body);
  if (!fetched) {
    co_return fail(std::move(fetched.error()));
  }
  // Here the check matters even more, since no hash is compared for plain media: the error body
  // would be returned as the file.
  if (fetched->status < 200 || fetched->status >= 300) {
    co_return fail(matrix::parse_matrix_error(*fetched).to_error());
  }
  co_return std::move(fetched->body);
}

rt::Task<Result<std::string>> download_attachment(EnvPtr env, DownloadsFolder folder, std::string room,
                                                  std::string event_id) {
  auto session = co_await signed_in_room(env, room);
  if (!session) {
    co_return fail(session.error());
  }
  // Parsed just for its verdict, so a malformed id fails before the event is requested; the string
  // itself is used further on.
  if (auto parsed = records::EventId::parse(event_id); !parsed) {
    co_return fail(parsed.error());
  }
  auto event = co_await fetch_room_event(session->client, room, event_id);
  if (!event) {
    co_return fail(ui_error_text(std::move(event.error()).context("event")));
  }
  auto content = message_content(*event);
  if (!content) {
    co_return fail(ui_error_text(std::move(content.error()).context("not a message")));
  }
  const std::string msgtype = json_read::text_at(*content, "msgtype");
  if (std::ranges::find(kAttachmentTypes, msgtype) == kAttachmentTypes.end()) {
    co_return fail("no attachment");
  }
  // `filename` wins because `body` may hold a caption: with body "the caption" and filename
  // "report.pdf" the offer is "report.pdf". Without `filename`, `body` is the name.
  const std::string offered =
      json_read::string_at(*content, "filename").value_or(json_read::text_at(*content, "body"));
  auto bytes = co_await attachment_bytes(session->client, *content);
  if (!bytes) {
    co_return fail(ui_error_text(std::move(bytes.error()).context("download")));
  }
  auto target = folder();
  if (!target) {
    co_return fail(target.error().message());
  }
  // The sender chose the name, so it is cleaned before it becomes part of a path. The returned
  // path may differ from the offer, as in "report (1).pdf".
  auto written = fs::write_new_file(*target, fs::safe_file_name(offered), *bytes);
  if (!written) {
    co_return fail(written.error().message());
  }
  co_return written->string();
}

}  // namespace brelk::chat
