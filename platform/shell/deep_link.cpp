/*
 * Recognises links of the program's own schemes and registers the running executable as their
 * handler on a Linux desktop. Registration quotes the program path into an Exec line, writes the
 * desktop entry under a temporary name, renames it into place, loads it back and then makes it the
 * default. Each step relies on the one before, and a failure ends the sequence with an error.
 */
#include "platform/shell/deep_link.h"

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <filesystem>
#include <fstream>

#include "platform/glib/glib_ptr.h"

namespace brelk::shell {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::optional<std::string> match_scheme_link(std::string_view argument,
                                             const std::vector<std::string>& schemes) {
  auto parsed = boost::urls::parse_uri(argument);
  if (!parsed) {
    return std::nullopt;
  }
  // An owned copy, since the parse result is only a view of the argument and the scheme is
  // rewritten in place. The rest of the link keeps its case.
  boost::urls::url url(*parsed);
  url.normalize_scheme();
  if (std::ranges::none_of(
          schemes, [&](const std::string& scheme) { return same_ignoring_case(scheme, url.scheme()); })) {
    return std::nullopt;
  }
  return std::string(url.buffer());
}

Result<std::string> desktop_exec_line(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    // A line break would end the Exec line and let the rest of the path be read as another key.
    if (c == '\n' || c == '\r' || c == '\0') {
      return fail("the program path cannot be written into a desktop entry");
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      // Two layers are undone on reading: the string value turns two backslashes into one, which
      // then quotes the character. So $ is written as \\$, and a backslash as four.
      quoted += "\\\\";  // the quoting backslash, itself escaped for the string value
      if (c == '\\') {
        quoted += "\\\\";
        continue;
      }
    }
    if (c == '%') {
      // A single % would start a field code such as %u.
      quoted += "%%";
      continue;
    }
    quoted += c;
  }
  // %u stays outside the quotes, as field codes are not expanded inside them.
  return quoted + "\" %u";
}

Result<void> register_scheme_handler(std::string_view product_name, std::string_view scheme) {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return fail("cannot find the program: " + error.message());
  }
  auto exec = desktop_exec_line(program.string());
  if (!exec) {
    return fail(exec.error());
  }
  auto folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
  std::filesystem::create_directories(folder, error);
  auto file = folder / (std::string(scheme) + "-handler.desktop");
  auto temporary = file;
  // The process id keeps two instances registering at once from writing the same temporary file.
  temporary += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << product_name << "\nExec=" << *exec
        << "\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" << scheme << ";\n";
    // Flushed and checked before the rename, so a failed write leaves an existing entry as it was.
    // This also catches a file that could not be opened. The block then closes the stream.
    if (!out.flush()) {
      return fail("cannot write " + temporary.string());
    }
  }
  // Both names are in one folder, so the rename replaces an old entry in one step and readers
  // never see half a file.
  std::filesystem::rename(temporary, file, error);
  if (error) {
    return fail("cannot write " + file.string() + ": " + error.message());
  }
  const glib::ObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(file.c_str()));
  if (!info) {
    return fail("the desktop entry " + file.string() + " does not load");
  }
  GError* gerror = nullptr;
  std::string type = "x-scheme-handler/" + std::string(scheme);
  const bool done =
      g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &gerror) != FALSE;
  const glib::ErrorPtr refusal(gerror);
  if (!done) {
    return fail(refusal ? refusal->message : "unknown error");
  }
  return {};
}

}  // namespace brelk::shell
