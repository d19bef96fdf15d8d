/*
 * Uploads media in two steps: an id is reserved first, then filled with bytes. The reservation,
 * with its owner and deadline, lives in the world's pending media, and the upload must come from
 * that owner before the deadline. The reservation stays after the upload, so stored content is
 * what marks an id as used.
 */
#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// How long a reserved mxc URI waits for its bytes, as servers default it.
constexpr std::int64_t kUnusedMediaLifetimeMs = 24 * 60 * 60 * 1000;

}  // namespace

Reply Handlers::media_create() {
  const std::string id = "m" + std::to_string(++w_.counter_);
  const std::int64_t expires_at = w_.now() + kUnusedMediaLifetimeMs;
  w_.pending_media_[id] = PendingMedia{.owner = session_.user_id, .expires_at = expires_at};
  return Reply{.body = json{{"content_uri", "mxc://" + w_.server_name_ + "/" + id},
                            {"unused_expires_at", expires_at}}};
}

Reply Handlers::media_upload_to(const std::string& server, const std::string& id) {
  auto pending = w_.pending_media_.find(id);
  // A foreign server name, an unknown id and an expired reservation share one answer. The deadline
  // itself already counts as expired.
  if (server != w_.server_name_ || pending == w_.pending_media_.end() ||
      pending->second.expires_at <= w_.now())
    return error_reply(404, "M_NOT_FOUND", "Unknown media ID");
  if (pending->second.owner != session_.user_id)
    return error_reply(403, "M_FORBIDDEN", "You did not create this media ID");
  // Since the reservation is still there after an upload, this check is what refuses a second one.
  if (w_.media_.contains(id))
    return error_reply(409, "M_CANNOT_OVERWRITE_MEDIA", "Media ID already has content");
  // A body of exactly the limit passes; with no limit set, the size isn't checked.
  if (w_.upload_limit_ && call_.raw_body.size() > *w_.upload_limit_)
    return error_reply(413, "M_TOO_LARGE", "Cannot upload files larger than the limit");
  auto file_name = call_.query.find("filename");
  w_.media_[id] = Media{call_.content_type.empty() ? "application/octet-stream" : call_.content_type,
                        call_.raw_body, file_name == call_.query.end() ? "" : file_name->second};
  return Reply{.body = json::object()};
}

}  // namespace brelk::homeserver
