/*
 * Creates the windows with their web views and follows them until they are destroyed. Each window
 * has one heap-allocated WindowRecord, owned by windows_ and handed as raw pointer to the signal
 * handlers, which keep its size, position and maximized flag current. A close runs through
 * on_delete, which saves the geometry, and then on_destroy, which drops the record and asks the
 * shell to exit. The policy and permission handlers hold the web views to the program's own
 * origin.
 */
#include <cmath>

#include "base/log/log.h"
#include "platform/shell/shell_gtk.h"

namespace brelk::shell {

bool GtkShell::is_shown(std::string_view label) const {
  auto found = windows_.find(std::string(label));
  if (found == windows_.end() || !gtk_widget_get_visible(found->second->window)) {
    return false;
  }
  GdkWindow* surface = gtk_widget_get_window(found->second->window);
  // Minimized windows stay visible to GTK, hence the extra look at the state bits. A visible
  // window without a GDK window yet counts as shown.
  return surface == nullptr || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

Result<void> GtkShell::create_window(const WindowConfig& config) {
  if (has_window(config.label)) {
    return fail("a window labelled " + config.label + " already exists");
  }
  auto record = std::make_unique<WindowRecord>();
  record->shell = this;
  record->label = config.label;
  // The pointer is to the heap object, so it stays right when the unique_ptr moves into the map,
  // and the shared_ptr goes away with the record.
  record->reachable = std::make_shared<WindowRecord*>(record.get());
  GtkWidget* window = gtk_application_window_new(app_.get());
  record->window = window;
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(config.width)),
                              static_cast<int>(std::lround(config.height)));
  // With only one of the two set, the other is 0, which sets no lower bound in that direction.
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
    // A visual with alpha has to be set before the window is realized further down. A screen
    // without one leaves the default visual, and the window is then opaque.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual != nullptr) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }
  // Marks the page as one of ours (with its window label) before any of its scripts runs.
  const glib::ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // dump() quotes and escapes the label, making it a valid script literal: main gives {label:
  // "main"}.
  std::string marker =
      "window.__BRELK_SHELL__ = Object.freeze({label: " + nlohmann::json(config.label).dump() + "});";
  const glib::Owner<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(marker.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());
  // These properties can be set only during construction, which is why the view is made with
  // g_object_new.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content.get(),
                   "is-controlled-by-automation", config_.automation ? TRUE : FALSE, nullptr));
  record->view = view;
  // One local page, drawn by the CPU: no GPU compositing (a software GL stack where there is no GPU,
  // repainting at rest) and no page cache of pages left behind.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // The view paints its own background over the window's, so it has to be made clear as well.
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  // Stays valid after the move into windows_, since only the owning pointer moves; it ends when
  // on_destroy lets the record go.
  WindowRecord* raw = record.get();
  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkShell::on_delete), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkShell::on_destroy), raw);
  g_signal_connect(window, "configure-event", G_CALLBACK(&GtkShell::on_configure), raw);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&GtkShell::on_window_state), raw);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&GtkShell::on_focus_change), raw);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(&GtkShell::on_focus_change), raw);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), raw);
  g_signal_connect(view, "permission-request", G_CALLBACK(&GtkShell::on_permission_request), raw);
  // Has to happen before the load: on_asset_request refuses a view that find() does not know, and
  // the page would not appear.
  windows_.emplace(config.label, std::move(record));

  // Adds the slash only where it is missing: "index.html" and "/index.html" lead to the same
  // address.
  std::string uri = std::string(kOrigin) + (config.url.starts_with('/') ? "" : "/") + config.url;
  webkit_web_view_load_uri(view, uri.c_str());
  // Gives a window that starts hidden its GDK window too, so its state can be read before it is
  // first shown.
  gtk_widget_realize(window);
  if (config.visible) {
    gtk_widget_show(window);
  }
  LOG_DEBUG("window: created {} ({})", config.label, uri);
  return {};
}

Result<void> GtkShell::create_main_window() {
  auto config = std::ranges::find(config_.windows, std::string("main"), &WindowConfig::label);
  if (config == config_.windows.end()) {
    return fail("no main window is configured");
  }
  return create_window(*config);
}

void GtkShell::bring_to_front(std::string_view label) {
  if (auto* record = find(label)) {
    // The window may be hidden, minimized or behind others; the three calls undo these in turn,
    // whichever apply.
    gtk_widget_show(record->window);
    gtk_window_deiconify(GTK_WINDOW(record->window));
    gtk_window_present(GTK_WINDOW(record->window));
  }
}

void GtkShell::close_window(std::string_view label) {
  if (auto* record = find(label)) {
    LOG_DEBUG("window: closing {}", label);
    // Sends a delete-event as the user's own close does, so on_delete still saves the geometry;
    // destroying the widget directly would skip that.
    gtk_window_close(GTK_WINDOW(record->window));
  }
}

void GtkShell::hide_window(std::string_view label) {
  if (auto* record = find(label)) {
    LOG_DEBUG("window: hiding {}", label);
    gtk_widget_hide(record->window);
  }
}

void GtkShell::grant_media_permission(std::string_view label) {
  if (auto* record = find(label)) {
    // Holds for as long as this record lives; a new window with the same label starts without it.
    record->media_granted = true;
  }
}

WindowRecord* GtkShell::find(std::string_view label) {
  auto found = windows_.find(std::string(label));
  return found == windows_.end() ? nullptr : found->second.get();
}

WindowRecord* GtkShell::find(WebKitWebView* view) {
  // WebKit's callbacks bring only the view, so the records are searched for it. A null or foreign
  // view gives null, which callers treat as a refusal.
  for (auto& [label, record] : windows_) {
    if (record->view == view) {
      return record.get();
    }
  }
  return nullptr;
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  GtkShell* self = record->shell;
  LOG_DEBUG("window: close of {} requested", record->label);
  // Saved here because on_destroy does no saving, and before the hook runs.
  self->save_window_state_of(*record);
  if (self->hooks_.window_event) {
    self->hooks_.window_event(*self, record->label, WindowEvent::close_requested);
  }
  return FALSE;  // a close is never prevented
}

void GtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  GtkShell* self = record->shell;
  // Copied because the record may be freed before the label is last used.
  std::string label = record->label;
  // During shutdown the record is just dropped: the hook is not told and no further exit is
  // requested.
  if (self->shutting_down_) {
    self->windows_.erase(label);
    return;
  }
  auto found = self->windows_.find(label);
  std::unique_ptr<WindowRecord> owned;
  // Taking the record out before the hook runs means has_window already says no for this label,
  // while `owned` keeps the record alive to the end of the function. The pointer comparison spares
  // an entry that belongs to another record.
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

gboolean GtkShell::on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  // The payload is JSON text, so the page receives a boolean. Both focus signals end here, and
  // event->in tells them apart.
  record->shell->evaluate_event(*record, "shell://focus-changed", event->in != 0 ? "true" : "false");
  return FALSE;
}

gboolean GtkShell::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  // Moves raise this event too, so the page is told only when the size differs from the last one:
  // dragging an 800x600 window around sends nothing.
  if (event->width != record->last_width || event->height != record->last_height) {
    record->last_width = event->width;
    record->last_height = event->height;
    record->shell->evaluate_event(*record, "shell://resized",
                                  nlohmann::json{{"width", event->width}, {"height", event->height}}.dump());
  }
  // Only the normal geometry is recorded, so a maximized window keeps the size it will return to.
  // The values come from the counterparts of the move and resize calls in restore_window_state.
  if (!record->maximized && gtk_widget_get_visible(widget)) {
    gtk_window_get_position(GTK_WINDOW(widget), &record->geometry.x, &record->geometry.y);
    gtk_window_get_size(GTK_WINDOW(widget), &record->geometry.width, &record->geometry.height);
  }
  return FALSE;
}

gboolean GtkShell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  // new_window_state holds the complete state after the change, so clearing the bit sets the flag
  // back to false.
  record->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) {
  // Other decisions, such as those on responses, are left to WebKit; the cast below is valid only
  // for these two types.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Windows only ever show our own pages; links go out through brelk_open.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !is_own_origin(uri)) {
    // A request for a new window is refused even for one of our own pages. Returning TRUE tells
    // WebKit that the decision has been made.
    LOG_WARN("window: navigation to {} refused", uri != nullptr ? uri : "(none)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkShell::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                         gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  // The type is tested before the cast below; other kinds of permission are not decided here.
  if (!record->media_granted || !WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    return FALSE;  // the web view decides as it would
  }
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  bool wants_media = webkit_user_media_permission_is_for_audio_device(media) ||
                     webkit_user_media_permission_is_for_video_device(media);
  const char* page = webkit_web_view_get_uri(view);
  // The page is checked when it asks, because the grant belongs to the window and not to the page
  // it happens to show.
  if (wants_media && page != nullptr && is_own_origin(page)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;
}

}  // namespace brelk::shell
