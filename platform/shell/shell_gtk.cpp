#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>

#include "core/log/log.h"
#include "platform/glib/glib_ptr.h"
#include "platform/shell/asset_server.h"
#include "platform/shell/deep_link.h"
#include "platform/shell/languages.h"
#include "platform/shell/main_thread.h"
#include "platform/shell/shell.h"
#include "platform/shell/text.h"
#include "platform/shell/tray_gtk.h"
#include "platform/shell/window_state.h"

namespace brelk::shell {
namespace {

constexpr std::string_view kLogTarget = "brelk_shell::window";

std::vector<std::uint8_t> read_all(GInputStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (stream == nullptr) {
    return bytes;
  }
  std::uint8_t buffer[65536];
  while (true) {
    gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) {
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers) {
  const glib::BytesPtr bytes(g_bytes_new(body.data(), body.size()));
  const glib::ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const glib::ObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list replaces what set_content_type said, so the type goes in with it.
  soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

const std::vector<std::pair<std::string, std::string>>& ipc_headers() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Access-Control-Allow-Origin", std::string(kOrigin)},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "*"},
      {"Access-Control-Expose-Headers", "*"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

class GtkShell;

struct WindowRecord {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool maximized = false;
  SavedGeometry geometry;
  bool media_granted = false;
  int last_width = 0;
  int last_height = 0;
};

class GtkShell final : public Shell, public AppHandle {
 public:
  GtkShell(ShellConfig config, ShellHooks hooks) : config_(std::move(config)), hooks_(std::move(hooks)) {}

  ~GtkShell() override {
    // Windows still open at the end go without the close and exit rules.
    shutting_down_ = true;
    std::vector<GtkWidget*> open;
    for (auto& [label, record] : windows_) {
      open.push_back(record->window);
    }
    for (GtkWidget* window : open) {
      gtk_widget_destroy(window);
    }
    // Before the state their callbacks reach.
    context_.reset();
    app_.reset();
  }

  Result<int> run(const std::vector<std::string>& argv) override {
    app_.reset(gtk_application_new(config_.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(app_.get(), "command-line", G_CALLBACK(&GtkShell::on_command_line), this);
    argv_ = argv;
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
      const glib::ErrorPtr failure(error);
      // Without the session bus the program runs on its own, without the single-instance guard.
      LOG_WARN("window: single instance not available: {}", failure->message);
    }
    if (!g_application_get_is_remote(G_APPLICATION(app_.get())) && !gtk_init_check(nullptr, nullptr)) {
      return fail("cannot open the display");
    }
    std::vector<char*> raw;
    for (const auto& argument : argv) {
      raw.push_back(const_cast<char*>(argument.c_str()));
    }
    raw.push_back(nullptr);
    int status = g_application_run(G_APPLICATION(app_.get()), static_cast<int>(argv.size()), raw.data());
    if (!primary_) {
      return status;  // a second start: handed over
    }
    return exit_code_;
  }

  // --- AppHandle ---
  void post(std::function<void()> task) override { post_to_main(std::move(task)); }

  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    post_to_main([delay, task = std::move(task)]() mutable {
      auto boxed = std::make_unique<std::function<void()>>(std::move(task));
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
          [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          boxed.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });
  }

  void emit(std::string_view event, const nlohmann::json& payload) override {
    post_to_main([this, event = std::string(event), payload] {
      std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      for (auto& [label, record] : windows_) {
        evaluate_event(*record, event, text);
      }
      auto listeners = listeners_.equal_range(event);
      std::vector<std::function<void(const std::string&)>> handlers;
      for (auto it = listeners.first; it != listeners.second; ++it) {
        handlers.push_back(it->second);
      }
      for (auto& handler : handlers) {
        handler(text);
      }
    });
  }

  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override {
    post_to_main([this, label = std::string(label), event = std::string(event), payload] {
      auto found = windows_.find(label);
      if (found != windows_.end()) {
        evaluate_event(*found->second, event,
                       payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      }
    });
  }

  void listen(std::string event, std::function<void(const std::string&)> handler) override {
    listeners_.emplace(std::move(event), std::move(handler));
  }

  bool has_window(std::string_view label) const override { return windows_.contains(std::string(label)); }

  bool is_shown(std::string_view label) const override {
    auto found = windows_.find(std::string(label));
    if (found == windows_.end() || !gtk_widget_get_visible(found->second->window)) {
      return false;
    }
    GdkWindow* surface = gtk_widget_get_window(found->second->window);
    return surface == nullptr || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) == 0;
  }

  Result<void> create_window(const WindowConfig& config) override {
    if (has_window(config.label)) {
      return fail("a window labelled " + config.label + " already exists");
    }
    auto record = std::make_unique<WindowRecord>();
    record->shell = this;
    record->label = config.label;
    GtkWidget* window = gtk_application_window_new(app_.get());
    record->window = window;
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(config.width)),
                                static_cast<int>(std::lround(config.height)));
    if (config.min_width > 0 || config.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(std::lround(config.min_width));
      hints.min_height = static_cast<int>(std::lround(config.min_height));
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations ? TRUE : FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable ? TRUE : FALSE);
    gtk_window_set_accept_focus(GTK_WINDOW(window), config.focus ? TRUE : FALSE);
    if (config.center) {
      gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }
    if (config.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(window);
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual != nullptr) {
        gtk_widget_set_visual(window, visual);
      }
      gtk_widget_set_app_paintable(window, TRUE);
    }
    // Marks the page as one of ours (with its window label) before any of its scripts runs.
    const glib::ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    std::string marker =
        "window.__BRELK_SHELL__ = Object.freeze({label: " + nlohmann::json(config.label).dump() + "});";
    const glib::Owner<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(marker.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content.get(),
        "is-controlled-by-automation", config_.automation ? TRUE : FALSE, nullptr));
    record->view = view;
    if (config.transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    WindowRecord* raw = record.get();
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkShell::on_delete), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkShell::on_destroy), raw);
    g_signal_connect(window, "configure-event", G_CALLBACK(&GtkShell::on_configure), raw);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&GtkShell::on_window_state), raw);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(&GtkShell::on_focus_change), raw);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(&GtkShell::on_focus_change), raw);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), raw);
    g_signal_connect(view, "permission-request", G_CALLBACK(&GtkShell::on_permission_request), raw);
    windows_.emplace(config.label, std::move(record));

    std::string uri = std::string(kOrigin) + (config.url.starts_with('/') ? "" : "/") + config.url;
    webkit_web_view_load_uri(view, uri.c_str());
    gtk_widget_realize(window);
    if (config.visible) {
      gtk_widget_show(window);
    }
    LOG_DEBUG("window: created {} ({})", config.label, uri);
    return {};
  }

  Result<void> create_main_window() override {
    auto config = std::ranges::find(config_.windows, std::string("main"), &WindowConfig::label);
    if (config == config_.windows.end()) {
      return fail("no main window is configured");
    }
    return create_window(*config);
  }

  void bring_to_front(std::string_view label) override {
    if (auto* record = find(label)) {
      gtk_widget_show(record->window);
      gtk_window_deiconify(GTK_WINDOW(record->window));
      gtk_window_present(GTK_WINDOW(record->window));
    }
  }

  void close_window(std::string_view label) override {
    if (auto* record = find(label)) {
      LOG_DEBUG("window: closing {}", label);
      gtk_window_close(GTK_WINDOW(record->window));
    }
  }

  void restore_window_state(std::string_view label) override {
    auto* record = find(label);
    auto dir = config_dir();
    if (record == nullptr || !dir) {
      return;
    }
    auto saved = load_window_state(*dir / std::string(kWindowStateFile), label);
    if (!saved) {
      return;
    }
    gtk_window_move(GTK_WINDOW(record->window), saved->x, saved->y);
    if (saved->width > 0 && saved->height > 0) {
      gtk_window_resize(GTK_WINDOW(record->window), saved->width, saved->height);
    }
    if (saved->maximized) {
      gtk_window_maximize(GTK_WINDOW(record->window));
    }
  }

  void hide_window(std::string_view label) override {
    if (auto* record = find(label)) {
      LOG_DEBUG("window: hiding {}", label);
      gtk_widget_hide(record->window);
    }
  }

  void save_window_states() override { save_all_window_states(); }

  std::optional<MonitorInfo> monitor_of(std::string_view label) override {
    auto* record = find(label);
    if (record == nullptr) {
      return std::nullopt;
    }
    GdkWindow* gdk_window = gtk_widget_get_window(record->window);
    GdkDisplay* display = gtk_widget_get_display(record->window);
    GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                                : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
      return std::nullopt;
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    double scale = gdk_monitor_get_scale_factor(monitor);
    return MonitorInfo{area.width * scale, area.height * scale, scale};
  }

  Result<void> set_min_size(std::string_view label, Size logical) override {
    auto* record = find(label);
    if (record == nullptr) {
      return fail("no window " + std::string(label));
    }
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(logical.width));
    hints.min_height = static_cast<int>(std::lround(logical.height));
    gtk_window_set_geometry_hints(GTK_WINDOW(record->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    return {};
  }

  std::optional<bool> is_maximized(std::string_view label) override {
    auto* record = find(label);
    if (record == nullptr) {
      return std::nullopt;
    }
    return gtk_window_is_maximized(GTK_WINDOW(record->window)) != FALSE;
  }

  std::optional<Size> outer_size(std::string_view label) override {
    auto* record = find(label);
    if (record == nullptr) {
      return std::nullopt;
    }
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(record->window), &width, &height);
    double scale = gtk_widget_get_scale_factor(record->window);
    return Size{width * scale, height * scale};
  }

  Result<void> set_size(std::string_view label, Size logical) override {
    auto* record = find(label);
    if (record == nullptr) {
      return fail("no window " + std::string(label));
    }
    gtk_window_resize(GTK_WINDOW(record->window), static_cast<int>(std::lround(logical.width)),
                      static_cast<int>(std::lround(logical.height)));
    return {};
  }

  Result<void> center(std::string_view label) override {
    auto* record = find(label);
    auto monitor = monitor_of(label);
    if (record == nullptr || !monitor) {
      return fail("no window or monitor for " + std::string(label));
    }
    GdkDisplay* display = gtk_widget_get_display(record->window);
    GdkWindow* gdk_window = gtk_widget_get_window(record->window);
    GdkMonitor* gdk_monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                                    : gdk_display_get_primary_monitor(display);
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(record->window), &width, &height);
    gtk_window_move(GTK_WINDOW(record->window), area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
    return {};
  }

  void grant_media_permission(std::string_view label) override {
    if (auto* record = find(label)) {
      record->media_granted = true;
    }
  }

  Result<void> register_deep_link_schemes() override {
    for (const auto& scheme : config_.deep_link_schemes) {
      auto registered = register_scheme_handler(config_.product_name, scheme);
      if (!registered) {
        return registered;
      }
    }
    return {};
  }

  std::vector<std::string> start_links() const override {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < argv_.size(); ++i) {
      if (auto link = match_scheme_link(argv_[i], config_.deep_link_schemes)) {
        links.push_back(*link);
      }
    }
    return links;
  }

  Result<void> create_tray(const TraySpec& spec, std::function<void(const std::string&)> on_menu) override {
    auto icon_dir = std::filesystem::path(g_get_user_runtime_dir()) / config_.app_id / "tray";
    auto tray = create_tray_icon(spec, icon_dir.string(), std::move(on_menu));
    if (!tray) {
      return fail(tray.error());
    }
    tray_ = std::move(*tray);
    return {};
  }

  void set_tray_menu(const std::vector<TrayItem>& menu) override {
    if (tray_) {
      tray_->set_menu(menu);
    }
  }

  void set_tray_tooltip(const std::string& tooltip) override {
    if (tray_) {
      tray_->set_tooltip(tooltip);
    }
  }

  bool has_tray() const override { return tray_ != nullptr; }

  void set_tray_icon(std::span<const std::uint8_t> png) override {
    if (tray_) {
      tray_->set_icon(png);
    }
  }

  // Linux has no overlay image on taskbar buttons; docks and task managers show the launcher entry's
  // attention mark instead (the Unity LauncherEntry signal, which GNOME docks, KDE and Plank follow).
  void set_taskbar_badge(std::string_view label, std::span<const std::uint8_t> png) override {
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()));
    if (find(label) == nullptr || bus == nullptr) {
      return;
    }
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(png.empty() ? FALSE : TRUE));
    std::string uri = "application://" + config_.app_id + ".desktop";
    g_dbus_connection_emit_signal(bus, nullptr, "/org/zorv/brelk/launcher",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
  }

  void notify(const Notification& notification) override {
    const glib::ObjectPtr<GNotification> shown(g_notification_new(notification.title.c_str()));
    g_notification_set_body(shown.get(), notification.body.c_str());
    std::string extra = notification.extra.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    g_notification_set_default_action_and_target(shown.get(), "app.notification-clicked", "s", extra.c_str());
    g_application_send_notification(G_APPLICATION(app_.get()),
                                    notification.id.empty() ? nullptr : notification.id.c_str(), shown.get());
  }

  void on_notification_click(std::function<void(const nlohmann::json&)> handler) override {
    notification_click_ = std::move(handler);
  }

  void request_exit() override {
    if (!windows_.empty() || !primary_ || quitting_ || shutting_down_) {
      return;
    }
    bool prevent = hooks_.prevent_exit && hooks_.prevent_exit(*this, std::nullopt);
    LOG_DEBUG("window: no window left; the exit is {}", prevent ? "held back" : "going ahead");
    if (!prevent) {
      quitting_ = true;
      exit_code_ = 0;
      g_application_quit(G_APPLICATION(app_.get()));
    }
  }

  void exit(int code) override {
    exit_code_ = code;
    save_all_window_states();
    g_application_quit(G_APPLICATION(app_.get()));
  }

  std::optional<std::filesystem::path> config_dir() const override {
    const char* base = g_get_user_config_dir();
    if (base == nullptr || *base == '\0') {
      return std::nullopt;
    }
    return std::filesystem::path(base) / config_.app_id;
  }

 private:
  WindowRecord* find(std::string_view label) {
    auto found = windows_.find(std::string(label));
    return found == windows_.end() ? nullptr : found->second.get();
  }

  WindowRecord* find(WebKitWebView* view) {
    for (auto& [label, record] : windows_) {
      if (record->view == view) {
        return record.get();
      }
    }
    return nullptr;
  }

  void evaluate_event(WindowRecord& record, const std::string& event, const std::string& payload) {
    std::string script =
        "window.__BRELK__ && window.__BRELK__.emit(" + nlohmann::json(event).dump() + ", " + payload + ");";
    webkit_web_view_evaluate_javascript(record.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void start_primary() {
    primary_ = true;
    g_application_hold(G_APPLICATION(app_.get()));
    const glib::ObjectPtr<GSimpleAction> clicked(
        g_simple_action_new("notification-clicked", G_VARIANT_TYPE_STRING));
    g_signal_connect(clicked.get(), "activate", G_CALLBACK(&GtkShell::on_notification_activated), this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(clicked.get()));
    auto data_dir = std::filesystem::path(g_get_user_data_dir()) / config_.app_id / "webview";
    auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / config_.app_id / "webview";
    const glib::ObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (auto languages = preferred_languages(); !languages.empty()) {
      std::vector<const char*> list;
      for (const auto& tag : languages) {
        list.push_back(tag.c_str());
      }
      list.push_back(nullptr);
      webkit_web_context_set_preferred_languages(context_.get(), list.data());
    }
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAssetScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kIpcScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kIpcScheme).c_str());
    if (config_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&GtkShell::on_automation_started),
                       this);
    }
    webkit_web_context_register_uri_scheme(context_.get(), std::string(kAssetScheme).c_str(),
                                           &GtkShell::on_asset_request, this, nullptr);
    webkit_web_context_register_uri_scheme(context_.get(), std::string(kIpcScheme).c_str(),
                                           &GtkShell::on_ipc_request, this, nullptr);
    if (config_.assets != nullptr) {
      assets_.emplace(*config_.assets, config_.content_security_policy);
    }
    for (const auto& window : config_.windows) {
      if (auto created = create_window(window); !created) {
        LOG_ERROR("window: cannot create {}: {}", window.label, created.error().message());
      }
    }
    if (hooks_.setup) {
      hooks_.setup(*this);
    }
  }

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (!self->primary_) {
      if (auto links = self->start_links(); !links.empty()) {
        self->current_link_ = links.front();
      }
      self->start_primary();
      return 0;
    }
    int argc = 0;
    const glib::StrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
    std::vector<std::string> args(argv.get(), argv.get() + argc);
    if (args.size() == 2) {
      if (auto link = match_scheme_link(args[1], self->config_.deep_link_schemes)) {
        self->current_link_ = *link;
      }
    }
    const char* cwd = g_application_command_line_get_cwd(command_line);
    LOG_INFO("window: second start handed over {} argument(s)", args.size());
    if (self->hooks_.second_instance) {
      self->hooks_.second_instance(*self, std::move(args), cwd != nullptr ? cwd : "");
    }
    return 0;
  }

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (!self->assets_ || self->find(view) == nullptr) {
      const glib::ErrorPtr error(
          g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a window of this program"));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    auto served = self->assets_->serve(webkit_uri_scheme_request_get_path(request));
    if (!served) {
      const glib::ErrorPtr error(
          g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message().c_str()));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    std::vector<std::pair<std::string, std::string>> headers = {{"Cache-Control", "no-store"}};
    if (served->content_security_policy) {
      headers.emplace_back("Content-Security-Policy", *served->content_security_policy);
    }
    finish(request, 200, served->content_type, served->body, headers);
  }

  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    WindowRecord* record = self->find(view);
    const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    if (record == nullptr || page == nullptr || !is_own_origin(page)) {
      finish(request, 403, "text/plain", "not a page of this program", ipc_headers());
      return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method != nullptr && std::string_view(method) == "OPTIONS") {
      finish(request, 204, "text/plain", "", ipc_headers());
      return;
    }
    if (method == nullptr || std::string_view(method) != "POST") {
      finish(request, 405, "text/plain", "commands are called with POST", ipc_headers());
      return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string command = utf8_lossy(percent_decode_bytes(path != nullptr ? path : ""));
    if (command.starts_with('/')) {
      command.erase(0, 1);
    }
    IpcRequest ipc{command, record->label, "", {}, {}};
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      soup_message_headers_foreach(
          headers,
          [](const char* name, const char* value, gpointer out) {
            static_cast<IpcRequest*>(out)->headers.push_back({lower(name), value});
          },
          &ipc);
      if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) {
        ipc.content_type = type;
      }
    }
    const glib::ObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    ipc.body = read_all(body.get());

    const std::shared_ptr<WebKitURISchemeRequest> keep(glib::ref_object(request).release(),
                                                       UnrefOnMainThread());
    auto answered = std::make_shared<std::atomic<bool>>(false);
    IpcRespond respond = [keep, answered](IpcResponse response) {
      if (answered->exchange(true)) {
        return;
      }
      post_to_main([keep, response = std::move(response)] {
        finish(keep.get(), response.status, response.content_type, response.body, ipc_headers());
      });
    };
    if (auto key = shell_command_key(command)) {
      self->run_shell_command(*record, *key, command == "shell_window_state", ipc, respond);
      return;
    }
    if (!self->hooks_.invoke || !self->hooks_.invoke(std::move(ipc), respond)) {
      respond({404, "text/plain", "Command " + command + " not found"});
    }
  }

  void run_shell_command(WindowRecord& record, const std::string& key, bool window_state,
                         const IpcRequest& request, const IpcRespond& respond) {
    for (const std::string& needed : window_state
                                         ? std::vector<std::string>{key, "plugin:window|is_fullscreen"}
                                         : std::vector<std::string>{key}) {
      if (!config_.access) {
        break;
      }
      if (auto allowed = config_.access->check(needed, record.label); !allowed) {
        respond({403, "text/plain", allowed.error().message()});
        return;
      }
    }
    std::string_view name = key;
    auto args = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    auto text_argument = [&](std::initializer_list<const char*> names) {
      for (const char* field : names) {
        if (args.is_object() && args.contains(field) && args[field].is_string()) {
          return args[field].get<std::string>();
        }
      }
      return std::string();
    };
    auto ok = [&](nlohmann::json value) { respond({200, "application/json", value.dump()}); };
    GtkWindow* window = GTK_WINDOW(record.window);
    GdkWindow* gdk_window = gtk_widget_get_window(record.window);
    bool fullscreen =
        gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (window_state) {
      ok({{"maximized", gtk_window_is_maximized(window) != FALSE}, {"fullscreen", fullscreen}});
    } else if (name == "plugin:window|minimize") {
      gtk_window_iconify(window);
      ok(nullptr);
    } else if (name == "plugin:window|toggle_maximize" || name == "plugin:window|internal_toggle_maximize") {
      gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
      ok(nullptr);
    } else if (name == "plugin:window|close") {
      ok(nullptr);
      post_to_main([this, label = record.label] { close_window(label); });
    } else if (name == "plugin:window|start_dragging" || name == "plugin:window|start_resize_dragging") {
      begin_drag(record, name == "plugin:window|start_dragging", text_argument({"edge", "value"}));
      ok(nullptr);
    } else if (name == "plugin:window|set_title") {
      std::string title = text_argument({"title", "value"});
      gtk_window_set_title(window, title.c_str());
      ok(nullptr);
    } else if (name == "plugin:window|is_maximized") {
      ok(gtk_window_is_maximized(window) != FALSE);
    } else if (name == "plugin:window|is_fullscreen") {
      ok(fullscreen);
    } else if (name == "plugin:window|is_focused") {
      ok(gtk_window_is_active(window) != FALSE);
    } else if (name == "plugin:window|is_visible") {
      ok(gtk_widget_get_visible(record.window) != FALSE);
    } else if (name == "plugin:window|title") {
      const char* title = gtk_window_get_title(window);
      ok(title != nullptr ? title : "");
    } else if (name == "plugin:window|scale_factor") {
      ok(gtk_widget_get_scale_factor(record.window));
    } else if (name == "plugin:deep-link|get_current") {
      ok(current_link_ ? nlohmann::json::array({*current_link_}) : nlohmann::json());
    } else if (name == "plugin:app|version") {
      ok(config_.version);
    } else if (name == "plugin:app|name") {
      ok(config_.product_name);
    } else if (name == "plugin:app|identifier") {
      ok(config_.app_id);
    } else if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
      ok(++listen_ids_);  // every event reaches every page; the page filters itself
    } else {
      respond({501, "text/plain", "Command " + request.command + " is not available in this shell"});
    }
  }

  void begin_drag(WindowRecord& record, bool move, const std::string& direction) {
    GdkDisplay* display = gtk_widget_get_display(record.window);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
      return;
    }
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    if (move) {
      gtk_window_begin_move_drag(GTK_WINDOW(record.window), 1, x, y, GDK_CURRENT_TIME);
      return;
    }
    static const std::map<std::string, GdkWindowEdge, std::less<>> kEdges = {
        {"North", GDK_WINDOW_EDGE_NORTH},
        {"South", GDK_WINDOW_EDGE_SOUTH},
        {"East", GDK_WINDOW_EDGE_EAST},
        {"West", GDK_WINDOW_EDGE_WEST},
        {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
        {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
        {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
        {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST}};
    auto edge = kEdges.find(direction);
    if (edge != kEdges.end()) {
      gtk_window_begin_resize_drag(GTK_WINDOW(record.window), edge->second, 1, x, y, GDK_CURRENT_TIME);
    }
  }

  void save_window_state_of(WindowRecord& record) {
    auto dir = config_dir();
    if (record.label != "main" || !dir) {
      return;  // only the main window's geometry is kept
    }
    record.geometry.maximized = record.maximized;
    if (record.geometry.width <= 0) {
      return;  // never shown
    }
    if (auto saved = save_window_state(*dir / std::string(kWindowStateFile), record.label, record.geometry);
        !saved) {
      LOG_WARN("window: cannot save the window state: {}", saved.error().message());
    }
  }

  void save_all_window_states() {
    for (auto& [label, record] : windows_) {
      save_window_state_of(*record);
    }
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    const glib::Owner<WebKitApplicationInfo, webkit_application_info_unref> info(
        webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->config_.product_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_web_view), self);
    LOG_INFO("window: automation session started");
  }

  // The driver's new browsing contexts are our main window: the program has no other pages to offer.
  static WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    auto found = self->windows_.find("main");
    return found == self->windows_.end() ? nullptr : found->second->view;
  }

  static void on_notification_activated(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    auto extra = nlohmann::json::parse(g_variant_get_string(parameter, nullptr), nullptr, false);
    if (extra.is_discarded()) {
      extra = nlohmann::json::object();
    }
    if (self->notification_click_) {
      self->notification_click_(extra);
    }
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    GtkShell* self = record->shell;
    LOG_DEBUG("window: close of {} requested", record->label);
    self->save_window_state_of(*record);
    if (self->hooks_.window_event) {
      self->hooks_.window_event(*self, record->label, WindowEvent::close_requested);
    }
    return FALSE;  // a close is never prevented
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    GtkShell* self = record->shell;
    std::string label = record->label;
    if (self->shutting_down_) {
      self->windows_.erase(label);
      return;
    }
    auto found = self->windows_.find(label);
    std::unique_ptr<WindowRecord> owned;
    if (found != self->windows_.end() && found->second.get() == record) {
      owned = std::move(found->second);
      self->windows_.erase(found);
    }
    LOG_DEBUG("window: {} destroyed", label);
    if (self->hooks_.window_event) {
      self->hooks_.window_event(*self, label, WindowEvent::destroyed);
    }
    self->request_exit();
  }

  static gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    record->shell->evaluate_event(*record, "shell://focus-changed", event->in != 0 ? "true" : "false");
    return FALSE;
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (event->width != record->last_width || event->height != record->last_height) {
      record->last_width = event->width;
      record->last_height = event->height;
      record->shell->evaluate_event(
          *record, "shell://resized",
          nlohmann::json{{"width", event->width}, {"height", event->height}}.dump());
    }
    if (!record->maximized && gtk_widget_get_visible(widget)) {
      gtk_window_get_position(GTK_WINDOW(widget), &record->geometry.x, &record->geometry.y);
      gtk_window_get_size(GTK_WINDOW(widget), &record->geometry.width, &record->geometry.height);
    }
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    record->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Windows only ever show our own pages; links go out through brelk_open.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !is_own_origin(uri)) {
      LOG_WARN("window: navigation to {} refused", uri != nullptr ? uri : "(none)");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (!record->media_granted || !WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      return FALSE;  // the web view decides as it would
    }
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    bool wants_media = webkit_user_media_permission_is_for_audio_device(media) ||
                       webkit_user_media_permission_is_for_video_device(media);
    const char* page = webkit_web_view_get_uri(view);
    if (wants_media && page != nullptr && is_own_origin(page)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
    return FALSE;
  }

  ShellConfig config_;
  ShellHooks hooks_;
  glib::ObjectPtr<GtkApplication> app_;
  glib::ObjectPtr<WebKitWebContext> context_;
  std::optional<AssetServer> assets_;
  std::unique_ptr<TrayIcon> tray_;
  std::optional<std::string> current_link_;  // the latest link of our scheme the program was given
  std::function<void(const nlohmann::json&)> notification_click_;
  std::map<std::string, std::unique_ptr<WindowRecord>> windows_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
  std::vector<std::string> argv_;
  bool primary_ = false;
  bool quitting_ = false;
  bool shutting_down_ = false;
  int exit_code_ = 0;
  std::uint64_t listen_ids_ = 0;
};

}  // namespace

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) {
    return false;
  }
  uri.remove_prefix(kOrigin.size());
  return uri.empty() || uri.starts_with('/') || uri.starts_with('?') || uri.starts_with('#');
}

Result<std::unique_ptr<Shell>> build_shell(ShellConfig config, ShellHooks hooks) {
  if (config.app_id.empty() || !g_application_id_is_valid(config.app_id.c_str())) {
    return fail("invalid application id " + config.app_id);
  }
  return std::make_unique<GtkShell>(std::move(config), std::move(hooks));
}

}  // namespace brelk::shell

// The toolkit's libraries keep caches for the life of the process; leak checks (sanitizer builds)
// leave them out and still see ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libwebkit2gtk-4.1.so\n";
}

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
