#pragma once

#include <string>
#include <vector>

#include "base/records/server_template.h"
#include "core/servers/server_base.h"

// A new server: the space, then everything its template asks for.
namespace brelk::servers {

inline constexpr int kFollowUpChecks = 40;
inline constexpr std::chrono::milliseconds kFollowUpStep{250};

struct ServerTemplate {
  std::vector<records::TemplateCategory> categories{};
  std::vector<records::TemplateRole> roles{};
  std::string topic{};
  bool closed = false;
};

// One text and one voice channel, named in the user's language.
ServerTemplate default_template(bool ru);
// The template sent when one of its categories has channels, else the default one.
ServerTemplate choose_template(bool ru, std::vector<records::TemplateCategory> categories,
                               std::vector<records::TemplateRole> roles, std::string topic, bool closed);

// The create-room request of a space.
nlohmann::json space_create_body(const std::string& name);

// Only the space's creation can fail; every later step is tried once, and logged or dropped.
rt::Task<Result<std::string>> create_server_space(ServerEnv env, std::string name, ServerTemplate server);

}  // namespace brelk::servers
