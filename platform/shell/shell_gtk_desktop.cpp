/*
 * Ties the shell to the desktop around it: link schemes, the tray, the launcher's attention mark
 * and notifications. The tray setters, the badge and notify copy their arguments and post the work
 * to the main thread, so they return before anything has changed on screen. A notification carries
 * its data as JSON text in its default action, and a click brings that text back to
 * on_notification_activated, which parses it for the click handler.
 */
#include "platform/shell/deep_link.h"
#include "platform/shell/shell_gtk.h"

namespace brelk::shell {

Result<void> GtkShell::register_deep_link_schemes() {
  for (const auto& scheme : config_.deep_link_schemes) {
    auto registered = register_scheme_handler(config_.product_name, scheme);
    // Stops at the first scheme that fails; nothing here undoes the ones registered before it.
    if (!registered) {
      return registered;
    }
  }
  return {};
}

std::vector<std::string> GtkShell::start_links() const {
  std::vector<std::string> links;
  // Starts at 1 because argv_[0] is by convention the program itself.
  for (std::size_t i = 1; i < argv_.size(); ++i) {
    if (auto link = match_scheme_link(argv_[i], config_.deep_link_schemes)) {
      links.push_back(*link);
    }
  }
  return links;
}

Result<void> GtkShell::create_tray(const TraySpec& spec, std::function<void(const std::string&)> on_menu) {
  auto icon_dir = std::filesystem::path(g_get_user_runtime_dir()) / config_.app_id / "tray";
  auto tray = create_tray_icon(spec, icon_dir.string(), std::move(on_menu));
  if (!tray) {
    return fail(tray.error());
  }
  // Reached only on success, so a failed call leaves an earlier tray in place.
  tray_ = std::move(*tray);
  return {};
}

// Callers run on any thread, some holding the state lock; GTK and GIO are used from the main thread only.
void GtkShell::set_tray_menu(const std::vector<TrayItem>& menu) {
  post_to_main([this, menu] {
    if (tray_) {
      tray_->set_menu(menu);
    }
  });
}

void GtkShell::set_tray_tooltip(const std::string& tooltip) {
  post_to_main([this, tooltip] {
    if (tray_) {
      tray_->set_tooltip(tooltip);
    }
  });
}

void GtkShell::set_tray_icon(std::span<const std::uint8_t> png) {
  // The span only borrows the caller's bytes and the task runs later, so it takes its own copy.
  post_to_main([this, png = std::vector<std::uint8_t>(png.begin(), png.end())] {
    if (tray_) {
      tray_->set_icon(png);
    }
  });
}

// Linux has no overlay image on taskbar buttons; docks and task managers show the launcher entry's
// attention mark instead (the Unity LauncherEntry signal, which GNOME docks, KDE and Plank follow).
void GtkShell::set_taskbar_badge(std::string_view label, std::span<const std::uint8_t> png) {
  // Only whether `png` is empty counts here: any image turns the mark on, an empty span turns it
  // off.
  post_to_main(
      [this, label = std::string(label), urgent = !png.empty()] { show_taskbar_badge(label, urgent); });
}

void GtkShell::show_taskbar_badge(const std::string& label, bool urgent) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()));
  // Looked up when the task runs, since the window may have closed after the badge was requested.
  if (find(label) == nullptr || bus == nullptr) {
    return;
  }
  // g_variant_new consumes the builder and the emitted signal takes the floating variant, so
  // neither is released here.
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(urgent ? TRUE : FALSE));
  std::string uri = "application://" + config_.app_id + ".desktop";
  g_dbus_connection_emit_signal(bus, nullptr, "/org/zorv/brelk/launcher", "com.canonical.Unity.LauncherEntry",
                                "Update", g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
}

void GtkShell::notify(const Notification& notification) {
  post_to_main([this, notification] { send_notification(notification); });
}

void GtkShell::send_notification(const Notification& notification) {
  const glib::ObjectPtr<GNotification> shown(g_notification_new(notification.title.c_str()));
  g_notification_set_body(shown.get(), notification.body.c_str());
  // With `replace`, invalid UTF-8 in the data becomes U+FFFD; the default handler would throw.
  std::string extra = notification.extra.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  g_notification_set_default_action_and_target(shown.get(), "app.notification-clicked", "s", extra.c_str());
  // An id lets a later notification replace the one sent with it; null keeps them separate.
  g_application_send_notification(G_APPLICATION(app_.get()),
                                  notification.id.empty() ? nullptr : notification.id.c_str(), shown.get());
}

void GtkShell::on_notification_activated(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  // Parses without exceptions: text that is not JSON is discarded, and the handler then gets an
  // empty object.
  auto extra = nlohmann::json::parse(g_variant_get_string(parameter, nullptr), nullptr, false);
  if (extra.is_discarded()) {
    extra = nlohmann::json::object();
  }
  if (self->notification_click_) {
    self->notification_click_(extra);
  }
}

}  // namespace brelk::shell
