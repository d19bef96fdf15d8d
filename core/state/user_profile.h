#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brelk::state {

// A user the session met (a message's sender) as first known by id; the snapshot adds member names and
// avatars from the store.
struct UserProfile {
  std::string id{};
  std::optional<std::string> name{};
  std::optional<std::uint32_t> hue{};
  std::optional<std::string> presence{};
  bool operator==(const UserProfile&) const = default;
};

// {id} and each part that is known.
nlohmann::json user_profile_json(const UserProfile& profile);

}  // namespace brelk::state
