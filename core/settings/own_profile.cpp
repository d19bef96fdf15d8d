/*
 * Changes what others see of the own account: display name, avatar and presence. An avatar passes
 * through three steps: checked_avatar decodes and checks the page's data, set_avatar uploads it
 * and points the profile at it, and remember_uploaded_avatar puts a data URL for the resulting URI
 * into the app state. Removing a name or an avatar is the same profile call with a null value.
 */
#include "core/settings/own_profile.h"

#include <algorithm>
#include <cctype>

#include "base/text/base64.h"
#include "base/text/text.h"
#include "platform/picture/fit.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

// An HTTP token: the characters a media type's type and subtype are made of.
bool is_token(std::string_view text) {
  // Taken as unsigned char because std::isalnum is undefined for negative values, which bytes
  // above 127 would be where char is signed.
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// The top-level type of "type/subtype[; parameters]", lower-cased; nothing when it does not parse.
std::optional<std::string> top_level_type(std::string_view mime) {
  // With no ";" the find gives npos and the whole text is taken. "IMAGE/PNG; q=1" is cut to
  // "IMAGE/PNG" and ends as "image".
  std::string_view essence = text::trim_white_space(mime.substr(0, mime.find(';')));
  auto slash = essence.find('/');
  // The split is at the first slash. A second one falls into the subtype and fails there, since
  // "/" is not a token character; an empty half, as in "image/", fails too.
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
      !is_token(essence.substr(slash + 1))) {
    return std::nullopt;
  }
  std::string type(essence.substr(0, slash));
  std::ranges::transform(type, type.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

}  // namespace

rt::Task<Result<void>> set_display_name(matrix::Client& client, std::string typed) {
  constexpr std::size_t kMaxCharacters = 48;
  std::string_view name = text::trim_white_space(typed);
  // Compares the byte length of the first 48 characters with that of the whole name. They differ
  // only when something was cut off, so 48 two-byte letters pass and 49 do not.
  if (text::first_scalars(name, kMaxCharacters).size() != name.size()) {
    co_return fail("имя слишком длинное (до 48 символов)");
  }
  std::string field = "displayname";
  json value = name.empty() ? json() : json(std::string(name));
  auto set = co_await client.set_profile_field(std::move(field), std::move(value));
  if (!set) {
    co_return fail(std::move(set.error()).context("set display name"));
  }
  co_return Result<void>{};
}

Result<AvatarPicture> checked_avatar(std::string_view base64_data, std::string mime) {
  // Blanks around the data are dropped first, so a trailing newline does no harm. The padding is
  // required: "BwcHBw" is refused for lacking it.
  auto bytes = base64::decode_padded_strict(text::trim_white_space(base64_data));
  if (!bytes) {
    return fail("the picture is not valid base64");
  }
  // The limit applies to the decoded bytes, not to the longer base64 text, and exactly 4,194,304
  // bytes still pass.
  if (bytes->size() > kMaxAvatarBytes) {
    return fail("картинка больше 4 МБ");
  }
  auto type = top_level_type(mime);
  if (!type) {
    return fail("неизвестный тип картинки");
  }
  if (*type != "image") {
    return fail("нужна картинка");
  }
  // The media type is handed on as the page sent it, with its case and parameters; the lower-cased
  // form served only the check.
  return AvatarPicture{std::string(bytes->begin(), bytes->end()), std::move(mime)};
}

// The upload has to come first, because the URI it answers is the value of the profile field. If
// it fails, the profile is not touched.
rt::Task<Result<std::string>> set_avatar(matrix::Client& client, const AvatarPicture& picture) {
  std::optional<std::string> file_name;
  auto mxc = co_await client.upload(picture.bytes, picture.mime, std::move(file_name));
  if (!mxc) {
    co_return fail(std::move(mxc.error()).context("upload avatar"));
  }
  std::string field = "avatar_url";
  if (auto set = co_await client.set_profile_field(std::move(field), *mxc); !set) {
    co_return fail(std::move(set.error()).context("upload avatar"));
  }
  co_return std::move(*mxc);
}

rt::Task<Result<void>> remove_avatar(matrix::Client& client) {
  std::string field = "avatar_url";
  if (auto set = co_await client.set_profile_field(std::move(field), json()); !set) {
    co_return fail(std::move(set.error()).context("remove avatar"));
  }
  co_return Result<void>{};
}

void remember_uploaded_avatar(state::AppState& state, const std::string& mxc, const AvatarPicture& picture) {
  // own_avatar_upload names the one table entry that belongs to an own upload, so entries for
  // other pictures are left alone.
  if (!state.own_avatar_upload.empty() && state.own_avatar_upload != mxc) {
    state.mxc_thumbnails.erase(state.own_avatar_upload);
  }
  state.own_avatar_upload = mxc;
  // As the picture editor cut it, so an animation keeps moving; a larger picture is scaled as any other,
  // and one that cannot be measured is left to the server's thumbnail.
  auto fitted = picture::fit_picture(picture.bytes, kAvatarEditorSide);
  // The URI stays noted above even without a picture, and an entry already held under it is
  // dropped.
  if (!fitted) {
    state.mxc_thumbnails.erase(mxc);
    return;
  }
  // The type comes from the fitted picture, so it describes the bytes actually written into the
  // URL.
  state.mxc_thumbnails.put(
      mxc, "data:" + fitted->mime + ";base64," + base64::encode_padded(base64::as_bytes(fitted->bytes)));
}

rt::Task<Result<void>> set_presence_status(matrix::Client& client, std::string status) {
  const bool invisible = status == "invisible";
  // Stays empty for any status but "dnd", so those are sent without a status message.
  std::optional<std::string> message;
  if (status == "dnd") {
    message = "dnd";
  }
  std::string presence = invisible ? "offline" : "online";
  co_return co_await client.set_presence(std::move(presence), std::move(message));
}

}  // namespace brelk::settings
