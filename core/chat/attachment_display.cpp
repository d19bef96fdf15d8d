/*
 * Loads the attachment of a chat message for display, as a data URL for a picture or as plain
 * bytes for a file preview. Both ways take the signed-in client, check the room id, get the room
 * directory and then share load_attachment_bytes, which fetches the event, checks its kind and
 * size and downloads the content. The picture way also asks ImageCache first and fills it at the
 * end. Failures travel back as Result values.
 */
#include "core/chat/attachment_display.h"

#include <algorithm>
#include <array>

#include "base/error/coded.h"
#include "base/records/event_id.h"
#include "base/records/room_id.h"
#include "base/text/base64.h"
#include "base/text/json_read.h"
#include "base/text/mime.h"
#include "core/chat/download.h"
#include "core/chat/fetch_event.h"
#include "platform/matrix/client.h"
#include "platform/picture/fit.h"

namespace brelk::chat {
namespace {

struct KindDefault {
  std::string_view msgtype;
  std::string_view mime;
};
// Also the list of accepted attachment kinds: load_attachment_bytes refuses a msgtype that is not
// here. The MIME type is the fallback when the message gives no usable one.
constexpr std::array<KindDefault, 4> kDefaults = {{{"m.image", "image/png"},
                                                   {"m.video", "video/mp4"},
                                                   {"m.audio", "audio/mp4"},
                                                   {"m.file", "application/octet-stream"}}};

Result<json> message_content(const json& event) {
  if (json_read::text_at(event, "type") != "m.room.message") {
    return fail("event type is " + json_read::text_at(event, "type"));
  }
  const json& content = json_read::object_at(event, "content");
  if (!json_read::string_at(content, "msgtype")) {
    return fail("missing field `msgtype`");
  }
  return content;
}

// A sender's type goes into a URL the page loads only when it is a bare type/subtype.
std::string shown_type(const json& content, std::string_view kind_default, const std::string& bytes) {
  if (auto declared = json_read::string_at(content, "info", "mimetype")) {
    if (text::is_plain_mime_type(*declared)) {
      return *declared;
    }
    // Reached only when a type was declared but is not a bare one. With no declared type the bytes
    // are not examined, and an m.image is shown as image/png.
    if (auto sniffed = text::sniff_media_type(bytes)) {
      return *sniffed;
    }
  }
  return std::string(kind_default);
}

// The state lock is held only inside this task, not during the later download. The returned
// shared_ptr keeps the client alive even if the state lets go of it meanwhile.
rt::Task<Result<std::shared_ptr<matrix::Client>>> signed_in_client(const EnvPtr& env) {
  auto state = co_await env->brelk->lock();
  if (!state->client) {
    co_return fail("not logged in");
  }
  co_return state->client;
}

rt::Task<std::shared_ptr<RoomDirectory>> rooms_of(EnvPtr env) {
  auto state = co_await env->brelk->lock();
  co_return room_directory(*env, *state);
}

}  // namespace

std::optional<std::string> ImageCache::find(const matrix::Client* client, const std::string& event_id) {
  std::lock_guard lock(mutex_);
  follow(client);
  auto found = urls_.find(event_id);
  // The URL is copied while the lock is held, since another thread may clear the map right
  // afterwards.
  return found == urls_.end() ? std::nullopt : std::optional(found->second);
}

void ImageCache::insert(const matrix::Client* client, const std::string& event_id, std::string url) {
  std::lock_guard lock(mutex_);
  follow(client);
  // Checked before inserting, so the map can hold kImageCacheCount + 1 entries; the next insert
  // then empties it whole instead of picking entries to drop.
  if (urls_.size() > kImageCacheCount) {
    urls_.clear();
  }
  urls_.insert_or_assign(event_id, std::move(url));
}

std::size_t ImageCache::size() const {
  std::lock_guard lock(mutex_);
  return urls_.size();
}

// Call with mutex_ held; it takes no lock itself. A client other than the current owner empties
// the cache, so a lookup can clear it as well as an insert.
void ImageCache::follow(const matrix::Client* client) {
  if (client != owner_) {
    urls_.clear();
    owner_ = client;
  }
}

// The checks that need no request come first, so an unknown room or a malformed event id fails
// without a fetch. The strings and pointers are taken by value because the task has to own them
// while it is suspended.
rt::Task<Result<AttachmentBytes>> load_attachment_bytes(std::shared_ptr<matrix::Client> client,
                                                        std::shared_ptr<RoomDirectory> rooms,
                                                        std::string room, std::string event_id,
                                                        std::uint64_t declared_limit) {
  if (!rooms || !rooms->knows_room(room)) {
    co_return fail("unknown room " + room);
  }
  if (auto parsed = records::EventId::parse(event_id); !parsed) {
    co_return fail(parsed.error());
  }
  auto event = co_await fetch_room_event(client, room, event_id);
  if (!event) {
    co_return fail(std::move(event.error()).context("event"));
  }
  auto content = message_content(*event);
  if (!content) {
    co_return fail(std::move(content.error()).context("not a message"));
  }
  const std::string msgtype = json_read::text_at(*content, "msgtype");
  const auto kind = std::ranges::find(kDefaults, msgtype, &KindDefault::msgtype);
  if (kind == kDefaults.end()) {
    co_return fail("not an attachment");
  }
  // This size is the sender's claim and may be absent, so it can only spare a download, not bound
  // one.
  if (auto declared = json_read::u64_at(*content, "info", "size"); declared && *declared > declared_limit) {
    co_return fail("image too large for preview");
  }
  auto server_limit = co_await client->max_upload_size();
  // The server's upload limit takes precedence over `declared_limit`, so the bytes may be more
  // than the caller's limit when the message declares no size or too small a one.
  const std::uint64_t cap = server_limit.value_or(declared_limit);
  auto bytes = co_await attachment_bytes(client, *content, static_cast<std::size_t>(cap));
  if (!bytes) {
    co_return fail(std::move(bytes.error()).context("download"));
  }
  std::string mime = shown_type(*content, kind->mime, *bytes);
  co_return AttachmentBytes{std::move(mime), std::move(*bytes)};
}

// `cache` is held by reference and must outlive the task.
rt::Task<Result<std::string>> image_data_url(EnvPtr env, ImageCache& cache, std::string room,
                                             std::string event_id) {
  auto client = co_await signed_in_client(env);
  if (!client) {
    co_return fail(client.error());
  }
  if (auto cached = cache.find(client->get(), event_id)) {
    co_return std::move(*cached);
  }
  if (auto parsed = records::RoomId::parse(room); !parsed) {
    co_return fail(parsed.error().message());
  }
  auto rooms = co_await rooms_of(env);
  auto loaded = co_await load_attachment_bytes(*client, rooms, room, event_id, kImageDeclaredLimit);
  if (!loaded) {
    co_return fail(ui_error_text(loaded.error()));
  }
  // A picture reaches the page checked by its header and no larger than the viewer draws it.
  if (picture::readable_format(loaded->bytes)) {
    auto fitted = picture::fit_picture(loaded->bytes, kImageShownSide);
    if (!fitted) {
      co_return fail(fitted.error().message());
    }
    // Type and bytes are replaced together so that the URL names the format it really carries; a
    // picture that already fits keeps both.
    if (fitted->scaled) {
      loaded->mime = std::move(fitted->mime);
      loaded->bytes = std::move(fitted->bytes);
    }
  }
  // The type goes in unescaped, and a comma in it would end the URL's header early; this is why
  // shown_type accepts a declared type only in its bare form.
  std::string url =
      "data:" + loaded->mime + ";base64," + base64::encode_padded(base64::as_bytes(loaded->bytes));
  // Measured on the picture's bytes; the cached URL is about a third longer, as base64 turns 3
  // bytes into 4 characters. A larger picture is still returned, but loaded again at the next
  // request.
  if (loaded->bytes.size() <= kImageCacheEntryLimit) {
    cache.insert(client->get(), event_id, url);
  }
  co_return url;
}

rt::Task<Result<std::vector<std::uint8_t>>> file_preview_bytes(EnvPtr env, std::string room,
                                                               std::string event_id) {
  auto client = co_await signed_in_client(env);
  if (!client) {
    co_return fail(client.error());
  }
  if (auto parsed = records::RoomId::parse(room); !parsed) {
    co_return fail(parsed.error().message());
  }
  auto rooms = co_await rooms_of(env);
  auto loaded = co_await load_attachment_bytes(*client, rooms, room, event_id, kFilePreviewLimit);
  if (!loaded) {
    co_return fail(ui_error_text(loaded.error()));
  }
  // Measured again on the real bytes, because the download was capped by the server's limit when
  // that is known.
  if (loaded->bytes.size() > kFilePreviewLimit) {
    co_return fail("file too large for preview");
  }
  co_return std::vector<std::uint8_t>(loaded->bytes.begin(), loaded->bytes.end());
}

}  // namespace brelk::chat
