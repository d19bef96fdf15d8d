/*
 * Keeps "start with the system" as one desktop entry file and turns settings requests into changes
 * to it. A command first fills in whatever the caller left out from the stored entry, then builds
 * a quoted command line and writes it, or removes the entry. The answer is then read back from the
 * store, so it shows what was really kept. Nothing is cached: the entry is the only state, and the
 * minimized choice lives solely as a switch inside its command line.
 */
#include "platform/os/autostart/autostart.h"

#include <fmt/format.h>
#include <unistd.h>

#include <sstream>
#include <system_error>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"
#include "base/log/log.h"

namespace brelk::autostart {
namespace {

constexpr std::string_view kLogTarget = "brelk_os::autostart";
constexpr std::string_view kEntryName = "zorv-brelk.desktop";
constexpr std::string_view kFailure = "registry";

// Inside a quoted Exec argument these four are taken literally only with a backslash; '%' starts a
// field code unless doubled.
std::string quote_exec_argument(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
    } else if (c == '%') {
      // Adds the first of the two percent signs; the shared append below adds the second, so `%1`
      // becomes `%%1`.
      out += '%';
    }
    out += c;
  }
  out += '"';
  return out;
}

// Desktop-entry string values escape the backslash and control characters.
std::string escape_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is. The bound also
    // keeps the `++i` below inside the text.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // An unknown escape keeps its backslash, so hand-written text such as `\$` reaches the
        // caller unchanged.
        out += '\\', out += value[i];
    }
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  // Lines are split at `\n` only, so the carriage return of a CRLF file is dropped here.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::filesystem::path> XdgStore::entry_path() const {
  if (folder_) {
    return *folder_ / kEntryName;
  }
  // A relative XDG_CONFIG_HOME is passed over like an unset one, and HOME is tried next.
  if (auto config = env::get("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/') {
    return std::filesystem::path(*config) / "autostart" / kEntryName;
  }
  if (auto home = env::get("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".config" / "autostart" / kEntryName;
  }
  return fail("neither XDG_CONFIG_HOME nor HOME is set");
}

Result<std::optional<std::string>> XdgStore::query() {
  auto path = entry_path();
  if (!path) {
    return fail(path.error());
  }
  std::error_code ec;
  auto status = std::filesystem::status(*path, ec);
  // A missing file can show up as an error code or as a file type; either way it means "no entry"
  // and not a failure.
  if (ec == std::errc::no_such_file_or_directory ||
      (!ec && status.type() == std::filesystem::file_type::not_found)) {
    return std::optional<std::string>{};
  }
  if (ec) {
    return fail(fmt::format("cannot read {}: {}", path->string(), ec.message()));
  }
  auto text = fs::read_file(*path);
  if (!text) {
    return fail(text.error());
  }
  std::istringstream lines(*text);
  std::string line;
  bool in_entry = false;
  std::string exec;
  while (std::getline(lines, line)) {
    auto l = trim(line);
    if (l.empty() || l.front() == '#') {
      continue;
    }
    if (l.front() == '[') {
      // Keys count only while this is set. Any other section header clears it, so an Exec in a
      // later group cannot replace the main one.
      in_entry = l == "[Desktop Entry]";
      continue;
    }
    auto eq = l.find('=');
    if (!in_entry || eq == l.npos) {
      continue;
    }
    auto key = trim(l.substr(0, eq));
    auto value = trim(l.substr(eq + 1));
    // Returns at once, so a hidden entry is absent whether its Exec line comes before or after
    // this key.
    if (key == "Hidden" && value == "true") {
      return std::optional<std::string>{};
    }
    if (key == "Exec") {
      // The last Exec wins. Only the string escape is undone; the quoting of the argument stays in
      // the result.
      exec = unescape_value(value);
    }
  }
  // An entry without an Exec line yields an empty string, not nullopt, and so still counts as
  // enabled.
  return std::optional<std::string>(exec);
}

Result<void> XdgStore::write(std::string_view command_line) {
  auto path = entry_path();
  if (!path) {
    return fail(path.error());
  }
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) {
    return fail(fmt::format("cannot create {}: {}", path->parent_path().string(), ec.message()));
  }
  // The command line arrives already quoted, and the string escape goes on top: one backslash in
  // the path is two after quoting and four in the file. `query` takes off just the outer layer.
  auto text = fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zorv Brelk\n"
      "Comment=Start Zorv Brelk when you sign in\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      escape_value(command_line));
  return fs::write_file_atomic(*path, std::string_view(text));
}

Result<void> XdgStore::remove() {
  auto path = entry_path();
  if (!path) {
    return fail(path.error());
  }
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return fail(fmt::format("cannot remove {}: {}", path->string(), ec.message()));
  }
  return {};
}

std::string command_line(std::optional<std::filesystem::path> executable, bool minimized) {
  std::string out = quote_exec_argument(executable ? executable->string() : std::string("zorv-brelk"));
  if (minimized) {
    out += ' ';
    out += kMinimizedSwitch;
  }
  return out;
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) {
    return std::nullopt;
  }
  return path;
}

Result<void> set_autostart(Store& store, bool enable, bool minimized,
                           std::optional<std::filesystem::path> executable) {
  if (enable) {
    if (auto written = store.write(command_line(std::move(executable), minimized)); !written) {
      // The full cause goes to the log only; the caller gets the fixed text.
      LOG_WARN("autostart: cannot write the entry: {}", written.error().chain_text());
      return fail(std::string(kFailure));
    }
    return {};
  }
  auto removed = store.remove();
  if (removed) {
    return {};
  }
  LOG_WARN("autostart: cannot remove the entry: {}", removed.error().chain_text());
  // Success only when the entry is known to be absent: an unreadable one may still start the program.
  auto left = store.query();
  // Both tests matter: the first rules out a failed read, the second an entry that is still there.
  if (left && !*left) {
    return {};
  }
  return fail(std::string(kFailure));
}

bool start_minimized(Store& store) {
  auto entry = store.query();
  if (!entry || !*entry) {
    // With nothing stored the choice defaults to minimized, which is why a first enable that does
    // not mention it writes the switch.
    return true;
  }
  // A plain substring search: the switch is found at any position, even inside the path.
  return (*entry)->find(kMinimizedSwitch) != std::string::npos;
}

bool autostart_enabled(Store& store) {
  auto entry = store.query();
  // A failed read gives false, the same as no entry.
  return entry && entry->has_value();
}

Result<StartupState> startup_command(Store& store, std::optional<bool> enable, std::optional<bool> minimized,
                                     std::optional<std::filesystem::path> executable) {
  if (enable || minimized) {
    // Both gaps are filled before the store is touched, since the write or removal below destroys
    // the old values.
    bool want_enabled = enable ? *enable : autostart_enabled(store);
    bool want_minimized = minimized ? *minimized : start_minimized(store);
    if (auto set = set_autostart(store, want_enabled, want_minimized, std::move(executable)); !set) {
      return fail(set.error());
    }
  }
  // Read again instead of echoing the request. With no entry, asking only for minimized=false
  // resolves to "off", removes nothing and answers minimized=true.
  return StartupState{autostart_enabled(store), start_minimized(store)};
}

Result<bool> autostart_command(Store& store, std::optional<bool> enable,
                               std::optional<std::filesystem::path> executable) {
  if (enable) {
    if (auto set = set_autostart(store, *enable, start_minimized(store), std::move(executable)); !set) {
      return fail(set.error());
    }
  }
  return autostart_enabled(store);
}

}  // namespace brelk::autostart
