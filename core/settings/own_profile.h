#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "core/state/app_state.h"
#include "platform/matrix/client.h"

namespace brelk::settings {

inline constexpr std::size_t kMaxAvatarBytes = 4'194'304;

// The own display name: trimmed, at most 48 characters; empty removes it.
rt::Task<Result<void>> set_display_name(matrix::Client& client, std::string typed);

// A picture for the avatar as the page sends it: base64 (standard, padded) and its media type.
struct AvatarPicture {
  std::string bytes;
  std::string mime;
};
// Checks in the order the user is told: size, media type, an image.
Result<AvatarPicture> checked_avatar(std::string_view base64_data, std::string mime);
// Uploads the picture and makes it the avatar; answers its mxc URI.
rt::Task<Result<std::string>> set_avatar(matrix::Client& client, const AvatarPicture& picture);
rt::Task<Result<void>> remove_avatar(matrix::Client& client);

// The side of the square the page's picture editor cuts an avatar to.
inline constexpr int kAvatarEditorSide = 512;

// Keeps the uploaded picture as the avatar's data URL, so the next snapshot shows it without a download.
// Only the latest own upload is kept: the previous one leaves the table.
void remember_uploaded_avatar(state::AppState& state, const std::string& mxc, const AvatarPicture& picture);

// Publishes the chosen status as presence: "invisible" shows offline, anything else online, with the
// status message "dnd" for do-not-disturb.
rt::Task<Result<void>> set_presence_status(matrix::Client& client, std::string status);

}  // namespace brelk::settings
