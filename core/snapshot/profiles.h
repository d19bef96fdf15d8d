#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/snapshot/account_source.h"
#include "core/snapshot/pictures.h"
#include "core/snapshot/user_stub.h"
#include "core/state/app_state.h"

// Display names and avatars of the snapshot's users.
namespace brelk::snapshot {

// Views into the member lists they were found in.
struct MemberProfile {
  const std::string* member_name = nullptr;
  const std::string* member_avatar = nullptr;
};

struct MemberProfiles {
  std::vector<std::shared_ptr<const Result<std::vector<MemberFacts>>>> lists;  // what the views point into
  std::unordered_map<std::string_view, MemberProfile> by_user;
};

// Every joined room's joined and invited members from the local store; the first name and the first
// avatar found for a user win. Shared with the builds that keep it.
std::shared_ptr<const MemberProfiles> collect_member_profiles(AccountSource& source);

// Sets `name`, `avatarMxc` and `avatar` of the users present in `users` (state lock held); the avatars
// not cached yet go to `pictures`' fetches.
void fill_user_profiles(const MemberProfiles& profiles, UserTable& users, PictureLookup& pictures);

// "data:<type>;base64,<padded base64>" with the type sniffed from the first bytes.
std::string thumbnail_data_url(std::string_view bytes);

// Fetches a 96 x 96 thumbnail, checks it by its header and scales it into 96 x 96 (whatever size the
// server sent), and stores its data URL; on success calls `request_update` once. A failed fetch, or a
// picture refused, stores nothing and lets a later build try again once `backoff` allows.
rt::Task<void> fetch_avatar_thumbnail(std::string mxc_uri, std::shared_ptr<AccountSource> source,
                                      state::Brelk brelk, std::shared_ptr<PictureBackoff> backoff,
                                      rt::Clock& clock, std::function<void()> request_update);

}  // namespace brelk::snapshot
