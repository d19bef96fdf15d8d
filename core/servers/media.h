#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/servers/server_base.h"

// A server's picture and the files of its soundboard.
namespace brelk::servers {

// The largest file `brelk_sound_bytes` hands to the page: room for every sound and animated picture the
// program uploads (at most 8 MiB), far from what would exhaust the page.
inline constexpr std::size_t kLargestSoundFile = 8 * 1024 * 1024;
inline constexpr std::size_t kLargestAvatar = 8'388'608;

// "mxc://", a server name, "/", a media id of letters, digits, "_" and "-".
bool is_mxc_uri(std::string_view text);

// The whole file from the media cache or the homeserver; "bad mxc uri", or "sound" with the cause.
rt::Task<Result<std::string>> sound_bytes(matrix::Client& client, std::string mxc);

// The MIME type as given when it reads as type "/" subtype, else "image/png".
std::string avatar_mime(std::string_view given);

// Uploads the picture and sets it as the room's avatar; with no bytes, removes the avatar.
rt::Task<Result<void>> set_room_avatar(ServerEnv env, std::string room_id, std::string mime,
                                       std::optional<std::string> bytes);

}  // namespace brelk::servers
