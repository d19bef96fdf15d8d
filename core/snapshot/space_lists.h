#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/records/community.h"

// Readers of a server's own lists (the `list` of its roles, emoji, sounds, stickers and categories state
// events): entries that do not match are skipped, texts too long are cut, reading stops at the limit.
namespace brelk::snapshot {

struct SpaceCategory {
  std::string id{};
  std::string name{};
  bool operator==(const SpaceCategory&) const = default;
};

inline constexpr std::size_t kMaxRoles = 30;
inline constexpr std::size_t kMaxEmoji = 50;
inline constexpr std::size_t kMaxSounds = 24;
inline constexpr std::size_t kMaxStickers = 60;
inline constexpr std::size_t kMaxCategories = 50;

std::vector<records::SpaceRole> collect_space_roles(const nlohmann::json& list, std::size_t limit);
std::vector<records::EmojiEntry> collect_space_emoji(const nlohmann::json& list, std::size_t limit);
std::vector<records::SoundEntry> collect_space_sounds(const nlohmann::json& list, std::size_t limit);
std::vector<records::StickerEntry> collect_space_stickers(const nlohmann::json& list, std::size_t limit);
std::vector<SpaceCategory> collect_space_categories(const nlohmann::json& list, std::size_t limit);

// Roles by level, highest first (list order among equals), keeping the first role of each level.
std::vector<records::SpaceRole> one_role_per_level(std::vector<records::SpaceRole> roles);

}  // namespace brelk::snapshot
