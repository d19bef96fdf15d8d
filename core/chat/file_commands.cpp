/*
 * Carries out the page's file commands: queueing an attachment, asking for the upload limit and
 * uploading media directly. The three commands copy the client pointer under the state lock and
 * let the lock go before they wait for the network; the copy keeps the client alive meanwhile.
 * Only send_file locks again, to put its item into the outbox from which delivery works.
 */
#include "core/chat/file_commands.h"

#include <fmt/format.h>

#include "base/error/coded.h"
#include "base/records/room_id.h"
#include "base/text/mime.h"
#include "core/chat/delivery.h"
#include "core/chat/file_extras.h"
#include "core/state/outbox_commands.h"
#include "platform/matrix/client.h"

namespace brelk::chat {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

}  // namespace

// The slash is part of the match, so "image/png" gives "image" but "imagex/png" gives "file".
std::string file_kind(const std::string& mime) {
  for (const char* kind : {"image", "video", "audio"}) {
    if (mime.starts_with(std::string(kind) + "/")) {
      return kind;
    }
  }
  return "file";
}

rt::Task<Result<std::string>> send_file(EnvPtr env, FileUpload upload) {
  if (auto room = records::RoomId::parse(upload.room); !room) {
    co_return fail(room.error());
  }
  // Read before the bytes are moved into the item; null bytes count as an empty file.
  const std::uint64_t size = upload.bytes ? upload.bytes->size() : 0;
  state::OutboxItem item;
  item.id = state::new_local_id();
  item.room = upload.room;
  item.reply_to = std::move(upload.reply);
  item.file = state::OutboxFile{
      .meta = records::FileMeta{.name = upload.name.empty() ? "file" : upload.name,
                                .size = size,
                                .mime = upload.mime.empty() ? std::string(kOctetStream) : upload.mime,
                                .kind = file_kind(upload.mime),
                                .extra = file_message_extras(upload.extra.value_or(json()))},
      .content = std::move(upload.bytes)};

  std::shared_ptr<matrix::Client> client;
  {
    auto state = co_await env->brelk->lock();
    client = state->client;
  }
  if (!client) {
    co_return fail("not logged in");
  }
  if (auto limit = co_await client->max_upload_size(); limit && size > *limit) {
    co_return fail(fmt::format("file too large: {} > {} bytes", size, *limit));
  }
  bool deliver = false;
  {
    auto state = co_await env->brelk->lock();
    // Comparing pointers also catches a sign-out followed by a new sign-in, so the file cannot
    // land in another session's outbox.
    if (state->client != client) {
      co_return fail("not logged in");  // signed out while the limit was asked
    }
    item.status = state::connection_down(*state) ? state::OutboxStatus::queued : state::OutboxStatus::sending;
    item.ts = state::now_ms(env->clock->system_now());
    deliver = item.status == state::OutboxStatus::sending;
    state->outbox.push_back(item);
    // Taken under the same lock as the outbox change, so the update and the delivery use the
    // session that holds the item.
    env = for_session(env, *state);
  }
  co_await push_update(env);
  // A queued item is only shown; its delivery is not started here.
  if (deliver) {
    start_delivery(env, item.id);
  }
  co_return item.id;
}

rt::Task<Result<std::uint64_t>> upload_limit(EnvPtr env) {
  std::shared_ptr<matrix::Client> client;
  {
    auto state = co_await env->brelk->lock();
    client = state->client;
  }
  if (!client) {
    co_return fail("not logged in");
  }
  auto limit = co_await client->max_upload_size();
  // A failed query and an unknown limit both become 0, so the caller sees no error for them.
  co_return limit.value_or(0);
}

rt::Task<Result<std::string>> upload_media(EnvPtr env, std::string mime, std::vector<std::uint8_t> bytes) {
  std::shared_ptr<matrix::Client> client;
  {
    auto state = co_await env->brelk->lock();
    client = state->client;
  }
  if (!client) {
    co_return fail("not logged in");
  }
  // Exactly 12582912 bytes still pass; one more is refused before anything is sent.
  if (bytes.size() > kMediaUploadCap) {
    co_return fail(coded_error("file_too_large", "Файл больше 12 МБ"));
  }
  auto url = co_await client->upload(std::string(bytes.begin(), bytes.end()),
                                     text::mime_or_octet_stream(mime), std::nullopt);
  if (!url) {
    co_return fail(ui_error_text(std::move(url.error()).context("upload")));
  }
  co_return std::move(*url);
}

}  // namespace brelk::chat
