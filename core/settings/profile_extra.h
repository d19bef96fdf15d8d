#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/records/account.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

namespace brelk::settings {

using ProfileExtra = records::ProfileExtra;
// Reads the fields out of a profile answer of any shape.
ProfileExtra profile_extra_from(const nlohmann::json& profile);

// The value rules, shared with whoever shows the fields.
std::string read_hex_color(const nlohmann::json& value, std::string_view key);
std::string parse_name_gradient(std::string_view text);
bool is_media_uri(std::string_view text);

// Any user's extra fields; never fails on the answer's content (all empty instead).
rt::Task<Result<ProfileExtra>> read_profile_extra(matrix::Client& client, std::string user_id);

// The own fields to write: a field left out is not touched, an empty one is removed.
struct ProfileExtraChange {
  std::optional<std::string> about{};
  std::optional<std::string> status{};
  std::optional<std::string> banner{};
  std::optional<std::string> accent{};
  std::optional<std::string> name_color{};
  std::optional<std::string> join_sound{};
  std::optional<std::string> name_style{};
};
// Checks every given field first ("bad value" for an invalid one, and nothing is written), then writes
// them in a fixed order, stopping at the first refusal of the homeserver.
rt::Task<Result<void>> write_profile_extra(matrix::Client& client, ProfileExtraChange change);

}  // namespace brelk::settings
