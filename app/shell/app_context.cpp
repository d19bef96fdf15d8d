/*
 * Builds the fixed configuration the shell starts with. build_app_context gathers the identity
 * constants, the main window, the page policy and the command access table into one ShellConfig.
 * The access table is made of two collections: names mapped to the window labels that may call
 * them, filled through allow, and bare names that are known but granted to no window. Both spell a
 * command as "plugin:module|command", so an entry counts only under its exact module. Nothing here
 * keeps state, and each call builds fresh values.
 */
#include "app/shell/app_context.h"

#include "base/build_info.h"
#include "core/snapshot/publish.h"

namespace brelk::app {
namespace {

// Grants a module's commands to the same three window entries. For module "window" and command
// "close" the key becomes "plugin:window|close". Listing a name twice is harmless, because the
// second assignment writes the same labels again.
void allow(std::map<std::string, std::vector<std::string>>& list, std::string_view module,
           std::initializer_list<std::string_view> commands) {
  for (auto command : commands) {
    list["plugin:" + std::string(module) + "|" + std::string(command)] = {"main", "splash", "stream-*"};
  }
}

}  // namespace

std::string content_security_policy() {
  // A directive named here replaces default-src for its kind of resource instead of adding to it,
  // which is why 'self' is repeated in each one. Kinds not named fall back to default-src. The two
  // literals are joined into one string, so the "; " closing the first must stay, or font-src and
  // connect-src would be at risk of running into media-src when the text is rearranged.
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
         "media-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ipc: ipc://localhost";
}

shell::WindowConfig main_window_config() {
  // The window starts hidden and without a native frame, so something has to show it later, and
  // moving or resizing by the page goes through start_dragging and start_resize_dragging in the
  // access table. The label must stay "main", since the grants in allow name it. Designated
  // initialisers must keep the declaration order of the struct.
  return shell::WindowConfig{
      .label = "main",
      .url = "/index.html",
      .title = "Brelk",
      .width = 1280,
      .height = 800,
      .min_width = 420,
      .min_height = 560,
      .center = true,
      .visible = false,
      .decorations = false,
      .transparent = true,
      .shadow = true,
      .resizable = true,
      .focus = true,
  };
}

std::shared_ptr<const shell::AccessControl> build_access_control() {
  std::map<std::string, std::vector<std::string>> allowed;
  allow(allowed, "app",
        {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
         "supports_multiple_windows", "version", "shell_version"});
  allow(allowed, "deep-link", {"get_current"});
  allow(allowed, "event", {"emit", "emit_to", "listen", "unlisten"});
  allow(allowed, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  allow(allowed, "menu",
        {"append",
         "create_default",
         "get",
         "insert",
         "is_checked",
         "is_enabled",
         "items",
         "new",
         "popup",
         "prepend",
         "remove",
         "remove_at",
         "set_accelerator",
         "set_as_app_menu",
         "set_as_help_menu_for_nsapp",
         "set_as_window_menu",
         "set_as_windows_menu_for_nsapp",
         "set_checked",
         "set_enabled",
         "set_icon",
         "set_text",
         "text"});
  allow(allowed, "notification",
        {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
         "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
         "register_action_types", "register_listener", "remove_active", "remove_listener",
         "request_permission", "show"});
  allow(
      allowed, "path",
      {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  allow(allowed, "resources", {"close"});
  allow(allowed, "tray",
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
         "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
         "set_visible"});
  allow(allowed, "updater", {"check", "download", "download_and_install", "install"});
  allow(allowed, "webview",
        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  // Mostly questions about the window, with a few actions a frameless title bar needs. Reading
  // inner_size is granted here, while set_size appears only in the known names below; likewise
  // toggle_maximize is granted but maximize is not.
  allow(allowed, "window",
        {"get_all_windows",
         "scale_factor",
         "inner_position",
         "outer_position",
         "inner_size",
         "outer_size",
         "is_fullscreen",
         "is_minimized",
         "is_maximized",
         "is_focused",
         "is_decorated",
         "is_resizable",
         "is_maximizable",
         "is_minimizable",
         "is_closable",
         "is_visible",
         "is_enabled",
         "title",
         "current_monitor",
         "primary_monitor",
         "monitor_from_point",
         "available_monitors",
         "cursor_position",
         "theme",
         "is_always_on_top",
         "activity_name",
         "scene_identifier",
         "internal_toggle_maximize",
         "close",
         "minimize",
         "toggle_maximize",
         "start_dragging",
         "start_resize_dragging",
         "set_title"});

  // Commands the shell has that no page may call: geometry, visibility and stacking belong to the
  // back end, and the window state is kept natively.
  std::set<std::string> known;
  // These names are disjoint from the granted ones. To open one to the pages, add it to an allow
  // call above and take it out here.
  for (auto command :
       {"show", "hide", "set_size", "set_position", "set_focus", "set_always_on_top", "maximize",
        "unmaximize", "unminimize", "center", "create", "destroy", "set_min_size", "set_max_size",
        "set_decorations", "set_fullscreen", "set_resizable", "set_skip_taskbar"}) {
    known.insert("plugin:window|" + std::string(command));
  }
  for (auto command : {"create_webview", "create_webview_window", "set_webview_position", "set_webview_size",
                       "set_webview_focus", "webview_close", "reparent"}) {
    known.insert("plugin:webview|" + std::string(command));
  }
  for (auto command : {"save_window_state", "restore_state", "filename"}) {
    known.insert("plugin:window-state|" + std::string(command));
  }
  return std::make_shared<const shell::AccessControl>(std::move(allowed), std::move(known));
}

shell::ShellConfig build_app_context(const shell::AssetTable* assets) {
  // The front-end table is handed on as a pointer and not copied here, so it has to outlive its
  // use by the shell.
  return shell::ShellConfig{
      .app_id = std::string(kIdentifier),
      .product_name = std::string(build::kProductName),
      .version = std::string(build::kVersion),
      .windows = {main_window_config()},
      .content_security_policy = content_security_policy(),
      .assets = assets,
      .deep_link_schemes = {std::string(kDeepLinkScheme)},
      .access = build_access_control(),
      .merged_events = {std::string(snapshot::kUpdateEvent)},
  };
}

}  // namespace brelk::app
