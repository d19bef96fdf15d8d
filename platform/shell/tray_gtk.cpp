/*
 * Shows a tray icon through an Ayatana app indicator, after checking that the desktop has a host
 * for it. The factory refuses early when the environment or the desktop rules a tray out, then
 * writes the PNG to disk, because the indicator finds its image by name in a directory. From then
 * on menu, title and icon changes go to the one indicator the tray object owns. A click travels
 * from the GTK signal through a small record, which holds the tray and the item's id, to the
 * caller's callback.
 */
#include "platform/shell/tray_gtk.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <fstream>

#include "base/env/env.h"
#include "platform/glib/glib_ptr.h"

namespace brelk::shell {
namespace {

// Asks the session bus whether anyone owns the watcher's name. A missing bus, an error or a reply
// later than 2000 ms all count as absent; the call blocks its thread meanwhile.
bool status_notifier_watcher_present() {
  const glib::ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    return false;
  }
  const glib::VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, nullptr));
  if (!reply) {
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

// A running X11 tray owns a selection named after its screen, such as _NET_SYSTEM_TRAY_S0 for
// screen 0. On a display that is not X11, or with none open, the answer is false before any Xlib
// call is made.
bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return false;
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
}

// Writes the image as <dir>/<name>.png; false when it cannot be written completely.
bool write_icon(const std::filesystem::path& dir, const std::string& name,
                std::span<const std::uint8_t> png) {
  std::ofstream out(dir / (name + ".png"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Flushing first brings out errors still hidden in the buffer. A failed open also ends up here,
  // since it leaves the stream in a failed state.
  return static_cast<bool>(out.flush());
}

class AyatanaTray final : public TrayIcon {
 public:
  AyatanaTray(glib::ObjectPtr<AppIndicator> indicator, std::function<void(const std::string&)> on_menu,
              std::filesystem::path icon_dir, std::string icon_name)
      : indicator_(std::move(indicator)),
        on_menu_(std::move(on_menu)),
        icon_dir_(std::move(icon_dir)),
        icon_name_(std::move(icon_name)) {}
  ~AyatanaTray() override { app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE); }

  // Builds a whole new menu on each call and hands it to the indicator, so callers pass the full
  // list of items, not changes.
  void set_menu(const std::vector<TrayItem>& items) override {
    GtkWidget* menu = gtk_menu_new();
    ids_.clear();
    ids_.reserve(items.size());
    for (const auto& item : items) {
      GtkWidget* widget = nullptr;
      switch (item.kind) {
        case TrayItem::Kind::separator:
          widget = gtk_separator_menu_item_new();
          break;
        case TrayItem::Kind::check:
          widget = gtk_check_menu_item_new_with_label(item.label.c_str());
          // Setting the state can itself emit "activate". It is done before the handler is
          // connected, so building a checked item does not call on_menu_ as if the user had
          // clicked it.
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked ? TRUE : FALSE);
          break;
        case TrayItem::Kind::normal:
          widget = gtk_menu_item_new_with_label(item.label.c_str());
          break;
      }
      gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
      if (item.kind != TrayItem::Kind::separator) {
        // GTK keeps only the raw pointer, so each record has its own allocation, whose address
        // stays the same if the vector moves its elements. Separators get no record: item,
        // separator, item leaves two entries in ids_.
        ids_.push_back(std::make_unique<Chosen>(Chosen{this, item.id}));
        g_signal_connect(widget, "activate", G_CALLBACK(&AyatanaTray::on_activate), ids_.back().get());
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    // GTK 3 widgets start hidden, so the items must be shown explicitly.
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
  }

  void set_tooltip(const std::string& tooltip) override {
    app_indicator_set_title(indicator_.get(), tooltip.c_str());
  }

  // Hosts cache an icon by its name, so each new image gets a name of its own.
  void set_icon(std::span<const std::uint8_t> png) override {
    // The suffix alternates, "-1" for the first replacement and "-0" for the second, so the name
    // always differs from the one set just before and at most two replacement files exist. If
    // writing fails, the indicator keeps its present name.
    std::string name = icon_name_ + "-" + std::to_string(++generation_ % 2);
    if (write_icon(icon_dir_, name, png)) {
      app_indicator_set_icon_full(indicator_.get(), name.c_str(), "Brelk");
    }
  }

 private:
  struct Chosen {
    AyatanaTray* tray;
    std::string id;
  };

  static void on_activate(GtkMenuItem*, gpointer data) {
    auto* chosen = static_cast<Chosen*>(data);
    // The callback may be empty, and calling an empty std::function would throw through GTK's C
    // code.
    if (chosen->tray->on_menu_) {
      chosen->tray->on_menu_(chosen->id);
    }
  }

  glib::ObjectPtr<AppIndicator> indicator_;
  std::function<void(const std::string&)> on_menu_;
  std::filesystem::path icon_dir_;
  std::string icon_name_;
  unsigned generation_ = 0;
  std::vector<std::unique_ptr<Chosen>> ids_;
};

}  // namespace

bool tray_host_available() {
  return status_notifier_watcher_present() || xembed_tray_present();
}

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TraySpec& spec, const std::string& icon_dir,
                                                   std::function<void(const std::string& item)> on_menu) {
  // Checked before anything else, so a disabled tray touches neither the bus, the display nor the
  // disk.
  if (env::get("BRELK_NO_TRAY")) {
    return fail("turned off by BRELK_NO_TRAY");
  }
  if (!tray_host_available()) {
    return fail("not available on this system");
  }
  std::error_code error;
  // The error is not looked at here: if the directory is missing, writing the icon fails next and
  // reports it.
  std::filesystem::create_directories(icon_dir, error);
  std::string icon_name = spec.id + "-tray";
  if (!write_icon(icon_dir, icon_name, spec.png)) {
    return fail("cannot write the icon into " + icon_dir);
  }
  glib::ObjectPtr<AppIndicator> indicator(app_indicator_new_with_path(
      spec.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str()));
  app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  // The menu records store the tray's address. Returning the unique_ptr moves only the pointer, so
  // that address stays valid.
  auto tray = std::make_unique<AyatanaTray>(std::move(indicator), std::move(on_menu), icon_dir, icon_name);
  tray->set_tooltip(spec.tooltip);
  tray->set_menu(spec.menu);
  return std::unique_ptr<TrayIcon>(std::move(tray));
}

}  // namespace brelk::shell
