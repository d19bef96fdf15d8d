/*
 * Decides whether a window may call a shell command. A name used by a page is first turned into an
 * access key by `shell_command_key`; `AccessControl::check` then looks that key up and compares
 * the window's label with the key's patterns through `label_matches`.
 */
#include "platform/shell/access_control.h"

#include <algorithm>

namespace brelk::shell {

// The members use a transparent comparator, which makes them different types from the parameters,
// hence the copy by range. It lets `check` search by string_view without building a string.
AccessControl::AccessControl(std::map<std::string, std::vector<std::string>> allowed,
                             std::set<std::string> known)
    : allowed_(allowed.begin(), allowed.end()), known_(known.begin(), known.end()) {
  // An allowed key counts as known even if `known` omits it; otherwise `check` would report it as
  // not found.
  for (const auto& [key, labels] : allowed_) {
    known_.insert(key);
  }
}

// Only a final star is special: "*" matches every label, while "a*b" matches just itself.
bool label_matches(std::string_view pattern, std::string_view label) {
  if (pattern.ends_with('*')) {
    return label.starts_with(pattern.substr(0, pattern.size() - 1));
  }
  return pattern == label;
}

std::optional<std::string> shell_command_key(std::string_view name) {
  static const std::map<std::string_view, std::string_view> kPageNames = {
      {"shell_window_minimize", "plugin:window|minimize"},
      {"shell_window_toggle_maximize", "plugin:window|toggle_maximize"},
      {"shell_window_close", "plugin:window|close"},
      {"shell_window_start_resize", "plugin:window|start_resize_dragging"},
      {"shell_window_start_drag", "plugin:window|start_dragging"},
      {"shell_window_set_title", "plugin:window|set_title"},
      {"shell_window_state", "plugin:window|is_maximized"},
      {"shell_app_version", "plugin:app|version"},
  };
  // The prefix alone is enough here; whether such a key exists is left to `check`.
  if (name.starts_with("plugin:")) {
    return std::string(name);
  }
  auto found = kPageNames.find(name);
  if (found == kPageNames.end()) {
    return std::nullopt;
  }
  return std::string(found->second);
}

Result<void> AccessControl::check(std::string_view command, std::string_view window_label) const {
  if (!known_.contains(command)) {
    return fail("Command " + std::string(command) + " not found");
  }
  auto entry = allowed_.find(command);
  // A key without an entry and one with an empty pattern list are both refused for every window.
  if (entry == allowed_.end() || std::ranges::none_of(entry->second, [&](const auto& pattern) {
        return label_matches(pattern, window_label);
      })) {
    return fail("Command " + std::string(command) + " not allowed by ACL");
  }
  return {};
}

}  // namespace brelk::shell
