#pragma once

#include <memory>
#include <string_view>

#include "platform/shell/access_control.h"
#include "platform/shell/shell.h"

namespace brelk::app {

inline constexpr std::string_view kIdentifier = "org.zorv.brelk";
inline constexpr std::string_view kDeepLinkScheme = "zorv-brelk";

// The content-security policy of every page (the served header adds script sources and nonces).
std::string content_security_policy();

// The main window as configured: the only window created at start.
shell::WindowConfig main_window_config();

// What the pages may call of the shell's own commands, and from which windows.
std::shared_ptr<const shell::AccessControl> build_access_control();

// The immutable application context: identity, windows, policy, link schemes, access data and the
// embedded front-end.
shell::ShellConfig build_app_context(const shell::AssetTable* assets);

}  // namespace brelk::app
