// The floor under the program's idle memory: one GTK window showing one WebKitGTK view of a one-line
// local page, with the program's web view settings and nothing of ours. After 10 s (or the seconds given)
// it prints the memory (PSS, its private and its anonymous part) of itself and of the web view's
// processes, in the idle-memory bench's units, and ends. Run it like the window tests (under
// scripts/with-test-services); the idle-memory bench runs it in turns with the program.
// Usage: brelk_webview_floor [seconds]
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Memory {
  long pss_kib = 0;
  long private_kib = 0;
  long anonymous_kib = 0;
};

Memory memory_of(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory memory;
  for (std::string line; std::getline(rollup, line);) {
    long kib = 0;
    if (std::sscanf(line.c_str(), "Private_Clean: %ld", &kib) == 1 ||
        std::sscanf(line.c_str(), "Private_Dirty: %ld", &kib) == 1) {
      memory.private_kib += kib;
    }
    std::sscanf(line.c_str(), "Pss: %ld", &memory.pss_kib);
    std::sscanf(line.c_str(), "Pss_Anon: %ld", &memory.anonymous_kib);
  }
  return memory;
}

// The process's name and its parent, from /proc/<pid>/stat.
std::pair<std::string, int> name_and_parent(int pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) {
    return {"", 0};
  }
  int parent = 0;
  char state = 0;
  std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &parent);
  return {stat.substr(open + 1, close - open - 1), parent};
}

void print(int pid, const std::string& name) {
  const Memory memory = memory_of(pid);
  std::printf("%s (%d): %.1f MB PSS (%.1f MB private, %.1f MB anonymous)\n", name.c_str(), pid,
              memory.pss_kib / 1024.0, memory.private_kib / 1024.0, memory.anonymous_kib / 1024.0);
}

gboolean report(gpointer) {
  const int self = getpid();
  long total = memory_of(self).pss_kib;
  print(self, "floor");
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const int pid = std::stoi(name);
    if (auto [process, parent] = name_and_parent(pid); parent == self) {
      total += memory_of(pid).pss_kib;
      print(pid, process);
    }
  }
  std::printf("floor of a GTK window with one web view: %.1f MB PSS\n", total / 1024.0);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, "<!doctype html><p>Hello</p>", "http://localhost/");
  gtk_widget_show_all(window);
  g_timeout_add_seconds(seconds > 0 ? static_cast<guint>(seconds) : 10, report, nullptr);
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(context);
  return 0;
}
