#pragma once

// The shell on GTK and WebKitGTK, shared by the files that implement it (shell_gtk*.cpp in this folder)
// and nothing else.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glib/glib_ptr.h"
#include "platform/shell/asset_server.h"
#include "platform/shell/main_thread.h"
#include "platform/shell/page_events.h"
#include "platform/shell/shell.h"
#include "platform/shell/tray_gtk.h"
#include "platform/shell/window_state.h"

namespace brelk::shell {

inline constexpr std::string_view kLogTarget = "brelk_shell::window";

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
  PageEvents events;
  // What the web view's call reporting a handled record finds: expired once the window is gone.
  std::shared_ptr<WindowRecord*> reachable;
};

class GtkShell final : public Shell, public AppHandle {
 public:
  GtkShell(ShellConfig config, ShellHooks hooks) : config_(std::move(config)), hooks_(std::move(hooks)) {}
  ~GtkShell() override;

  // In shell_gtk.cpp: the application's run, its events and its end.
  Result<int> run(const std::vector<std::string>& argv) override;
  void post(std::function<void()> task) override { post_to_main(std::move(task)); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void emit_text(std::string_view event, std::shared_ptr<const std::string> payload) override;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override;
  void listen(std::string event, std::function<void(const std::string&)> handler) override {
    listeners_.emplace(std::move(event), std::move(handler));
  }
  void request_exit() override;
  void exit(int code) override;
  std::optional<std::filesystem::path> config_dir() const override;

  // In shell_gtk_windows.cpp: the windows and their web views.
  bool has_window(std::string_view label) const override { return windows_.contains(std::string(label)); }
  bool is_shown(std::string_view label) const override;
  Result<void> create_window(const WindowConfig& config) override;
  Result<void> create_main_window() override;
  void bring_to_front(std::string_view label) override;
  void close_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void grant_media_permission(std::string_view label) override;

  // In shell_gtk_geometry.cpp: where windows are and how large, and what is kept of it.
  void restore_window_state(std::string_view label) override;
  void save_window_states() override { save_all_window_states(); }
  std::optional<MonitorInfo> monitor_of(std::string_view label) override;
  Result<void> set_min_size(std::string_view label, Size logical) override;
  std::optional<bool> is_maximized(std::string_view label) override;
  std::optional<Size> outer_size(std::string_view label) override;
  Result<void> set_size(std::string_view label, Size logical) override;
  Result<void> center(std::string_view label) override;

  // In shell_gtk_desktop.cpp: deep links, the tray, the taskbar and notifications.
  Result<void> register_deep_link_schemes() override;
  std::vector<std::string> start_links() const override;
  Result<void> create_tray(const TraySpec& spec, std::function<void(const std::string&)> on_menu) override;
  void set_tray_menu(const std::vector<TrayItem>& menu) override;
  void set_tray_tooltip(const std::string& tooltip) override;
  bool has_tray() const override { return tray_ != nullptr; }
  void set_tray_icon(std::span<const std::uint8_t> png) override;
  void set_taskbar_badge(std::string_view label, std::span<const std::uint8_t> png) override;
  void notify(const Notification& notification) override;
  void on_notification_click(std::function<void(const nlohmann::json&)> handler) override {
    notification_click_ = std::move(handler);
  }

 private:
  // In shell_gtk.cpp: the application's run, its events and its end.
  // `done` (with `done_data`) runs once the page has run the event's handler.
  void evaluate_event(WindowRecord& record, const std::string& event, const std::string& payload,
                      GAsyncReadyCallback done = nullptr, gpointer done_data = nullptr);
  // Hands the page the event now or after the record it is handling (see PageEvents).
  // Whether `event`'s records are merged by the page (see PageEvents).
  bool merged(std::string_view event) const;
  void deliver(WindowRecord& record, PageEvent event);
  void hand_to_page(WindowRecord& record, const PageEvent& event);
  static void on_record_handled(GObject* view, GAsyncResult* result, gpointer data);
  void start_primary();
  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
  static WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data);

  // In shell_gtk_windows.cpp: the windows and their web views.
  WindowRecord* find(std::string_view label);
  WindowRecord* find(WebKitWebView* view);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data);

  // In shell_gtk_geometry.cpp: where windows are and how large, and what is kept of it.
  // The monitor showing the window (the primary one before it is shown); null when there is none.
  static GdkMonitor* monitor_at(const WindowRecord& record);
  void begin_drag(WindowRecord& record, bool move, const std::string& direction);
  void save_window_state_of(WindowRecord& record);
  void save_all_window_states();

  // In shell_gtk_ipc.cpp: the pages' own scheme and their commands.
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data);
  void run_shell_command(WindowRecord& record, const std::string& key, bool window_state,
                         const IpcRequest& request, const IpcRespond& respond);

  // In shell_gtk_desktop.cpp: deep links, the tray, the taskbar and notifications.
  static void on_notification_activated(GSimpleAction*, GVariant* parameter, gpointer data);
  void show_taskbar_badge(const std::string& label, bool urgent);
  void send_notification(const Notification& notification);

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

}  // namespace brelk::shell
