/*
 * Opens links and shows files by starting xdg-open or by asking the file manager over the session
 * bus. A reveal sends its request and returns at once; the answer comes later to on_show_items,
 * through the GLib main context that was the calling thread's default. If the answer is an error,
 * the parent folder is opened with xdg-open, which needs that context to be running. Success from
 * reveal therefore means that the request was sent, not that a window appeared.
 */
#include "platform/os/launcher.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log/log.h"

namespace brelk::os {
namespace {

constexpr std::string_view kLogTarget = "brelk_os::launcher";

Result<void> spawn_detached(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) {
    // These pointers borrow the text of `arguments`, which outlives the call; GLib takes a
    // null-terminated array of non-const pointers.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  GError* error = nullptr;
  // No shell: the arguments reach the program as they are. GLib reaps the child.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return fail(text);
  }
  return {};
}

class SystemLauncher final : public Launcher {
 public:
  Result<void> open_url(const std::string& url) override { return spawn_detached({"xdg-open", url}); }

  Result<void> reveal(const std::filesystem::path& path) override {
    // A bare "a.log" has an empty parent path, so the current directory is put in front before the
    // folder is taken from it.
    std::filesystem::path absolute = std::filesystem::absolute(path);
    GFile* file = g_file_new_for_path(absolute.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
      g_free(uri);
      return spawn_detached({"xdg-open", absolute.parent_path().string()});
    }
    const char* uris[] = {uri, nullptr};
    // The callback becomes the owner of this string: it is released into the user data below and
    // freed there on success and failure alike.
    auto folder = std::make_unique<std::string>(absolute.parent_path().string());
    // The `^as` format copies the array into the message, so `uri` can be freed right after. The
    // pending call keeps its own reference to the connection.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &SystemLauncher::on_show_items,
                           folder.release());
    g_free(uri);
    g_object_unref(bus);
    return {};
  }

 private:
  static void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return;
    }
    LOG_DEBUG("launcher: no file manager answered ({}); opening the folder", error->message);
    g_error_free(error);
    if (auto opened = spawn_detached({"xdg-open", *folder}); !opened) {
      LOG_WARN("launcher: cannot open {}: {}", *folder, opened.error().message());
    }
  }
};

}  // namespace

std::unique_ptr<Launcher> system_launcher() {
  return std::make_unique<SystemLauncher>();
}

}  // namespace brelk::os
