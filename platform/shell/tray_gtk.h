#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/error/error.h"
#include "platform/shell/app_handle.h"

namespace brelk::shell {

// The tray icon on the desktop's status-notifier host (or the X11 system tray), with its menu.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_menu(const std::vector<TrayItem>& menu) = 0;
  virtual void set_tooltip(const std::string& tooltip) = 0;
  // Replaces the image (PNG bytes).
  virtual void set_icon(std::span<const std::uint8_t> png) = 0;
};

// True when something on the desktop can show a tray icon.
bool tray_host_available();

// `icon_dir` receives the icon files. Fails with "not available on this system" when there is no
// tray host, and when BRELK_NO_TRAY is set.
Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TraySpec& spec, const std::string& icon_dir,
                                                   std::function<void(const std::string& item)> on_menu);

}  // namespace brelk::shell
