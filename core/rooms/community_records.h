#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/records/community.h"
#include "base/records/server_template.h"
#include "core/rooms/levels.h"

// The lists the server, role and category commands write: what each keeps, in which order, as which JSON.
// Pure; none fails.
namespace brelk::rooms {

struct CategoryRecord {
  std::string id;
  std::string name;
  bool operator==(const CategoryRecord&) const = default;
};

// The `list` of org.zorv.brelk.roles: roles of level 1..99 other than 50 with a name, trimmed.
nlohmann::json roles_content_json(const std::vector<records::SpaceRole>& roles);
// Levels of `before` that no role of `after` carries, as often as they occur.
std::vector<std::int64_t> removed_role_levels(const std::vector<records::SpaceRole>& before,
                                              const std::vector<records::SpaceRole>& after);
// The `list` of org.zorv.brelk.categories: named categories, names trimmed and cut to 40 characters.
nlohmann::json categories_content_json(const std::vector<CategoryRecord>& categories);
// At most 12 roles a template may bring, with ids "r" + the position in the template.
std::vector<records::SpaceRole> template_roles(const std::vector<records::TemplateRole>& roles);
// The members to invite to a new channel: everyone but the signed-in user; in a private channel only
// those of level 50 and up.
std::vector<std::string> channel_member_ids(const std::vector<std::string>& members,
                                            const std::string& own_user_id, const RoomLevels& levels,
                                            bool is_private);
// The texts of `array` that are not among `listed`, in array order.
std::vector<std::string> json_strings_not_in(const nlohmann::json& array,
                                             const std::vector<std::string>& listed);

}  // namespace brelk::rooms
