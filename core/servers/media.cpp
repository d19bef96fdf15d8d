/*
 * Validates media addresses and MIME types, fetches sound files and sets or removes a room's
 * avatar. The checks are plain character tests without any request, and sound_bytes applies its
 * check before it asks for the client's stores. An avatar takes two steps, upload and then state
 * event, so a failed upload leaves the present avatar in place.
 */
#include "core/servers/media.h"

#include <algorithm>
#include <cctype>

#include "core/rooms/server_state.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/matrix/sync_context.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

const std::string kAvatarType = "m.room.avatar";

// Brackets and colons admit IPv6 literals and ports, as in "[::1]:8448". The cast matters here and
// below: std::isalnum is undefined for negative values, which a plain char can hold for non-ASCII
// bytes.
bool server_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == ':' || c == '[' ||
         c == ']';
}
bool media_id_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}
bool token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
}

}  // namespace

bool is_mxc_uri(std::string_view text) {
  constexpr std::string_view kScheme = "mxc://";
  if (!text.starts_with(kScheme)) {
    return false;
  }
  text.remove_prefix(kScheme.size());
  const auto slash = text.find('/');
  // The slash must have something on both sides: "localhost" has none, "/abc" has no server and
  // "localhost/" no media id.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) {
    return false;
  }
  const auto server = text.substr(0, slash);
  const auto media = text.substr(slash + 1);
  // The split is at the first slash, so for "localhost/a/b" the media part is "a/b" and fails on
  // its slash.
  return std::ranges::all_of(server, server_name_char) && std::ranges::all_of(media, media_id_char);
}

rt::Task<Result<std::string>> sound_bytes(matrix::Client& client, std::string mxc) {
  if (!is_mxc_uri(mxc)) {
    co_return fail("bad mxc uri");
  }
  auto sync = client.sync_context();
  if (!sync) {
    co_return fail("not logged in");
  }
  // The cap goes into the fetch itself, so a file above it comes back as an error under "sound"
  // and not as cut-off bytes.
  std::optional<std::size_t> cap = kLargestSoundFile;
  auto media = co_await matrix::store::fetch_media(client, sync->stores().media(), std::move(mxc), cap);
  if (!media) {
    co_return fail(media.error().context("sound"));
  }
  co_return std::move(media->bytes);
}

std::string avatar_mime(std::string_view given) {
  const auto slash = given.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == given.size()) {
    return "image/png";
  }
  const auto type = given.substr(0, slash);
  const auto subtype = given.substr(slash + 1);
  // Blanks, semicolons and a second slash are not token characters, so a type with parameters such
  // as "image/png; q=1" falls back as well.
  if (!std::ranges::all_of(type, token_char) || !std::ranges::all_of(subtype, token_char)) {
    return "image/png";
  }
  return std::string(given);
}

rt::Task<Result<void>> set_room_avatar(ServerEnv env, std::string room_id, std::string mime,
                                       std::optional<std::string> bytes) {
  if (!room_known(*env.client, room_id)) {
    co_return fail("unknown room " + room_id);
  }
  // Only an absent value removes the avatar; an empty string is still uploaded as a file.
  if (!bytes) {
    // State can only be overwritten, so an object without `url` stands for no avatar.
    json empty = json::object();
    auto removed = co_await rooms::put_state_retrying(*env.client, env.clock, std::move(room_id), kAvatarType,
                                                      kNoKey, std::move(empty));
    if (!removed) {
      co_return fail(removed.error().context("remove space avatar"));
    }
    co_return Result<void>();
  }
  std::optional<std::string> no_file_name;
  auto uploaded = co_await env.client->upload(std::move(*bytes), mime, std::move(no_file_name));
  if (!uploaded) {
    co_return fail(uploaded.error().context("space avatar"));
  }
  // The event refers to the picture by the address the upload returned, so the upload has to
  // finish first.
  json avatar = {{"url", *uploaded}, {"info", {{"mimetype", mime}}}};
  auto set = co_await rooms::put_state_retrying(*env.client, env.clock, std::move(room_id), kAvatarType,
                                                kNoKey, std::move(avatar));
  if (!set) {
    co_return fail(set.error().context("space avatar"));
  }
  co_return Result<void>();
}

}  // namespace brelk::servers
