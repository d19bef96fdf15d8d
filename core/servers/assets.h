#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/servers/server_base.h"

// A server's emoji, sticker set and soundboard: lists in the space's state, files in the media repository.
namespace brelk::servers {

enum class AssetKind { emoji, sticker, sound };

struct NewAsset {
  std::string name{};
  std::string mime{};      // as the page sent it; the kind's fallback when it is no media type
  std::string emoji{};     // sounds
  std::string sound_id{};  // sounds: 12 lower-case hex digits
  std::uint64_t width = 256;
  std::uint64_t height = 256;
};

// An emoji name from typed text: trimmed, lower case, then 2..32 of a-z, 0-9 and "_"; none otherwise.
std::optional<std::string> emoji_name(std::string_view typed);

// The media type when the text is one (type "/" subtype, optional parameters), else the fallback.
std::string media_type_or(std::string_view text, std::string_view fallback);

// Uploads the file and appends its entry (an emoji replaces one of the same name). The stored list is read
// from the homeserver; one that cannot be read refuses the change, and entries this version does not
// understand are kept.
rt::Task<Result<void>> add_asset(ServerEnv env, std::string space_id, AssetKind kind, std::string bytes,
                                 NewAsset asset);

// Removes the entries whose key (emoji name, sticker mxc, sound id) equals `key`; the rest is kept as stored.
rt::Task<Result<void>> remove_asset(ServerEnv env, std::string space_id, AssetKind kind, std::string key);

}  // namespace brelk::servers
