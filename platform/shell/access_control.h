#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::shell {

// The shell's own page commands ("plugin:window|minimize") the pages may call, and from which
// windows. `brelk_` commands are not governed here.
class AccessControl {
 public:
  // `allowed`: command key -> window label patterns ("stream-*" matches every label that begins
  // with "stream-"). `known`: every command key the shell has, allowed or not.
  AccessControl(std::map<std::string, std::vector<std::string>> allowed, std::set<std::string> known);

  // Refusals: "Command X not found" (unknown key), "Command X not allowed by ACL".
  Result<void> check(std::string_view command, std::string_view window_label) const;

  std::size_t allowed_count() const { return allowed_.size(); }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> allowed_;
  std::set<std::string, std::less<>> known_;
};

bool label_matches(std::string_view pattern, std::string_view label);

// The access key of a page's shell command as the page names it ("shell_window_minimize" ->
// "plugin:window|minimize"); keys already in that form stay. Nothing for other names.
std::optional<std::string> shell_command_key(std::string_view name);

}  // namespace brelk::shell
