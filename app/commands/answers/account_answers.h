#pragma once

// What the account and settings commands answer, where no lower layer declares it.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records/record.h"

namespace brelk::commands {

// The own profile as the settings pages read it.
struct OwnProfile {
  std::string user_id{};
  std::string display_name{};
  std::optional<std::string> avatar_url{};  // mxc URI
  std::optional<std::string> avatar{};      // the thumbnail as a data: URL, once fetched
  bool verified = false;                    // this device
  std::string recovery{};                   // unknown, enabled, disabled or incomplete

  static constexpr std::string_view record_name = "OwnProfile";
  static constexpr auto fields() {
    using P = OwnProfile;
    return std::tuple{
        records::required("userId", &P::user_id),       records::required("displayName", &P::display_name),
        records::optional("avatarUrl", &P::avatar_url), records::optional("avatar", &P::avatar),
        records::required("verified", &P::verified),    records::required("recovery", &P::recovery)};
  }
};

}  // namespace brelk::commands
