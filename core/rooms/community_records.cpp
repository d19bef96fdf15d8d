/*
 * Filters and trims lists of roles, categories, members and JSON texts into what gets stored or
 * sent. Each function copies what passes its test from the input into a fresh list, in input
 * order, and leaves the input as it was. Entries that do not qualify are dropped without a report,
 * so a result can be shorter than its input or empty. The role functions share one test for which
 * levels count as custom.
 */
#include "core/rooms/community_records.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "base/text/text.h"

namespace brelk::rooms {

namespace {

using nlohmann::json;

constexpr std::size_t kCategoryNameLength = 40;
constexpr std::size_t kRoleNameLength = 32;
constexpr std::size_t kTemplateRoles = 12;
constexpr std::int64_t kModeratorLevel = 50;

// A custom role's level: 1..99, the moderator's 50 left out.
bool custom_level(std::int64_t level) {
  return level >= 1 && level <= 99 && level != kModeratorLevel;
}

}  // namespace

json roles_content_json(const std::vector<records::SpaceRole>& roles) {
  json list = json::array();
  for (const auto& role : roles) {
    // The trimmed name is both tested and written, so a name of blanks alone counts as no name.
    // Unlike in template_roles, the length is not cut here.
    const std::string_view name = text::trim_white_space(role.name);
    if (custom_level(role.level) && !name.empty()) {
      list.push_back({{"color", role.color}, {"id", role.id}, {"level", role.level}, {"name", name}});
    }
  }
  return list;
}

std::vector<std::int64_t> removed_role_levels(const std::vector<records::SpaceRole>& before,
                                              const std::vector<records::SpaceRole>& after) {
  std::vector<std::int64_t> removed;
  for (const auto& role : before) {
    // Roles are matched by level, not by id or name. A role that was renamed but kept level 60 is
    // not removed; one moved from 60 to 70 reports 60, unless another role still has 60.
    if (std::ranges::none_of(after,
                             [&](const records::SpaceRole& kept) { return kept.level == role.level; })) {
      removed.push_back(role.level);
    }
  }
  return removed;
}

json categories_content_json(const std::vector<CategoryRecord>& categories) {
  json list = json::array();
  for (const auto& category : categories) {
    const std::string_view name = text::trim_white_space(category.name);
    if (!name.empty()) {
      // The cut comes after the trim, so leading blanks do not use up any of the 40 places.
      list.push_back({{"id", category.id}, {"name", text::first_scalars(name, kCategoryNameLength)}});
    }
  }
  return list;
}

std::vector<records::SpaceRole> template_roles(const std::vector<records::TemplateRole>& roles) {
  std::vector<records::SpaceRole> kept;
  // Two counts run here: position moves over every role, while the limit looks at the kept ones.
  // Skipped roles therefore take none of the 12 places.
  for (std::size_t position = 0; position < roles.size() && kept.size() < kTemplateRoles; ++position) {
    const auto& role = roles[position];
    const std::string_view name = text::trim_white_space(role.name);
    if (name.empty() || !custom_level(role.level)) {
      continue;
    }
    // The id uses the position, not the count of kept roles. If the roles at 0 and 1 are skipped,
    // the first id is "r2"; ids can have gaps but never repeat within one result.
    kept.push_back({.id = "r" + std::to_string(position),
                    .name = std::string(text::first_scalars(name, kRoleNameLength)),
                    .color = role.color,
                    .level = role.level});
  }
  return kept;
}

std::vector<std::string> channel_member_ids(const std::vector<std::string>& members,
                                            const std::string& own_user_id, const RoomLevels& levels,
                                            bool is_private) {
  std::vector<std::string> ids;
  for (const auto& member : members) {
    // Levels matter for private channels alone. A member without an entry of their own counts with
    // users_default, so a default of 50 would let everyone in.
    if (member != own_user_id && (!is_private || levels.user_level(member) >= kModeratorLevel)) {
      ids.push_back(member);
    }
  }
  return ids;
}

std::vector<std::string> json_strings_not_in(const json& array, const std::vector<std::string>& listed) {
  std::vector<std::string> out;
  for (auto& text : json_read::strings_of(array)) {
    if (std::ranges::find(listed, text) == listed.end()) {
      // The text is moved out only after the search has compared it.
      out.push_back(std::move(text));
    }
  }
  return out;
}

}  // namespace brelk::rooms
