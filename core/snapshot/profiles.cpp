/*
 * Merges the member lists of all joined rooms into one table of names and avatars, then copies
 * from it into the users a record holds. An avatar the picture cache lacks is left to a fetch,
 * which runs apart from the build and stores its data URL in the state's `mxc_thumbnails`. A later
 * build finds it there, which is why a finished fetch asks for an update.
 */
#include "core/snapshot/profiles.h"

#include "base/log/log.h"
#include "base/text/base64.h"
#include "base/text/shown_text.h"
#include "base/text/text.h"
#include "core/snapshot/kept_assembly.h"
#include "platform/picture/fit.h"

namespace brelk::snapshot {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::snapshot";
// Avatars, server icons, stickers and emoji: the page draws none larger.
constexpr int kThumbnailSide = 96;

Result<std::vector<MemberFacts>> read_joined_and_invited(AccountSource& source, const std::string& room_id) {
  return source.members(room_id, {"join", "invite"});
}

using MemberList = std::shared_ptr<const Result<std::vector<MemberFacts>>>;

// `failed` is only ever raised here, so one unreadable room marks the whole assembly whatever the
// rooms after it give.
MemberList room_members(AccountSource& source, const std::string& room_id, bool& failed, const std::string&) {
  auto members = rooms::kept_shared<&read_joined_and_invited>(source, room_id);
  failed = failed || !*members;
  return members;
}

// The table's keys and values point into the lists, so each list that was read is kept in `lists`
// beside them; dropping one would leave the views dangling.
MemberProfiles assemble_profiles(const std::vector<std::string>& joined,
                                 const std::vector<MemberList>& lists) {
  MemberProfiles profiles;
  profiles.lists.reserve(joined.size());
  profiles.by_user.reserve(joined.size());  // spares most of the rehashing as it fills
  for (const MemberList& members : lists) {
    if (!*members) {
      continue;
    }
    for (const MemberFacts& member : **members) {
      if (!member.display_name && !member.avatar_url) {
        continue;  // adds nothing
      }
      MemberProfile& profile = profiles.by_user[member.user_id];
      // Name and avatar are settled separately: if the first room gives only the name "Ann" and
      // the second "Anna" with an avatar, the user is "Ann" with the second room's avatar.
      if (!profile.member_name && member.display_name) {
        profile.member_name = &*member.display_name;
      }
      if (!profile.member_avatar && member.avatar_url) {
        profile.member_avatar = &*member.avatar_url;
      }
    }
    profiles.lists.push_back(members);
  }
  return profiles;
}

}  // namespace

std::shared_ptr<const MemberProfiles> collect_member_profiles(AccountSource& source) {
  return kept_assembly<&room_members, &assemble_profiles>(source);
}

void fill_user_profiles(const MemberProfiles& profiles, UserTable& users, PictureLookup& pictures) {
  for (auto& [user_id, entry] : users) {  // in the order of the ids, as the fetches go
    auto found = profiles.by_user.find(user_id);
    if (found == profiles.by_user.end()) {
      continue;
    }
    const MemberProfile& profile = found->second;
    // A name of nothing but white space leaves the entry's name as it was.
    if (profile.member_name != nullptr && !text::trim_white_space(*profile.member_name).empty()) {
      entry.name = text::shown_text(*profile.member_name, text::kShownName);
    }
    if (profile.member_avatar == nullptr) {
      continue;
    }
    const std::string& uri = *profile.member_avatar;
    // Set before the look-up, so the record names the avatar even while its picture is not cached.
    entry.avatar_mxc = uri;
    if (auto cached = pictures.resolve(uri)) {
      entry.avatar = std::move(*cached);
    }
  }
}

std::string thumbnail_data_url(std::string_view bytes) {
  std::string_view type = "image/jpeg";
  // Bytes matching no signature, empty input included, keep the JPEG type. "WEBP" sits at bytes 8
  // to 11 of a RIFF file, hence the need for at least 12 bytes.
  if (bytes.size() >= 4) {
    if (bytes.starts_with("\x89PNG")) {
      type = "image/png";
    } else if (bytes.starts_with("RIFF") && bytes.size() > 11 && bytes.substr(8, 4) == "WEBP") {
      type = "image/webp";
    } else if (bytes.starts_with("GIF8")) {
      type = "image/gif";
    }
  }
  return "data:" + std::string(type) + ";base64," + base64::encode_padded(base64::as_bytes(bytes));
}

rt::Task<void> fetch_avatar_thumbnail(std::string mxc_uri, std::shared_ptr<AccountSource> source,
                                      state::Brelk brelk, std::shared_ptr<PictureBackoff> backoff,
                                      rt::Clock& clock, std::function<void()> request_update) {
  auto bytes = co_await source->fetch_thumbnail(mxc_uri, kThumbnailSide);
  // The server's thumbnail may be any size: the page gets it only checked and scaled to what it shows.
  auto fitted =
      bytes ? picture::fit_picture(*bytes, kThumbnailSide) : Result<picture::Fitted>(fail(bytes.error()));
  if (!fitted) {
    if (bytes) {
      LOG_WARN("pictures: {} is not shown: {}", mxc_uri, fitted.error().message());
    }
    // The back-off is noted before the URI leaves the pending set, both under the state lock, so a
    // build that no longer sees the fetch pending already finds the delay.
    auto state = co_await brelk->lock();
    backoff->failed(mxc_uri, state::now_ms(clock.system_now()));
    state->mxc_thumbnails_pending.erase(mxc_uri);
    co_return;
  }
  backoff->succeeded(mxc_uri);
  {
    // The inner block releases the state lock before the update is requested.
    auto state = co_await brelk->lock();
    state->mxc_thumbnails.put(mxc_uri, thumbnail_data_url(fitted->bytes));
  }
  if (request_update) {
    request_update();
  }
}

}  // namespace brelk::snapshot
