#pragma once

#include <string_view>

namespace brelk::os {

// Whether a GNOME-style proxy mode ("none", "manual", "auto") sends connections through a proxy.
bool proxy_mode_in_use(std::string_view mode);

// The desktop's own proxy setting (GSettings org.gnome.system.proxy): true when it names a proxy or a
// configuration script. False where the desktop has no such setting.
bool desktop_proxy_in_use();

}  // namespace brelk::os
