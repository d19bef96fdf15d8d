#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime/task.h"
#include "core/snapshot/account_source.h"
#include "core/state/app_state.h"

// Display names and avatars of the snapshot's users.
namespace brelk::snapshot {

struct MemberProfile {
  std::optional<std::string> member_name;
  std::optional<std::string> member_avatar;
};

// Every joined room's joined and invited members from the local store; the first name and the first
// avatar found for a user win.
std::map<std::string, MemberProfile> collect_member_profiles(AccountSource& source);

// Sets `name`, `avatarMxc` and `avatar` of the users present in `users` (state lock held); returns the
// avatar URIs whose thumbnail fetch is to be started now (each URI once while the state lives).
std::vector<std::string> fill_user_profiles(state::AppState& state,
                                            const std::map<std::string, MemberProfile>& profiles,
                                            nlohmann::json& users);

// "data:<type>;base64,<padded base64>" with the type sniffed from the first bytes.
std::string thumbnail_data_url(std::string_view bytes);

// Fetches a 96 x 96 thumbnail and stores its data URL; on success calls `request_update` once. A failed
// fetch stores nothing and is not retried.
rt::Task<void> fetch_avatar_thumbnail(std::string mxc_uri, std::shared_ptr<AccountSource> source,
                                      state::Brelk brelk, std::function<void()> request_update);

}  // namespace brelk::snapshot
