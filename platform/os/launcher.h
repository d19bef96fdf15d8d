#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/error/error.h"

namespace brelk::os {

// Hands things to the desktop: links to the default browser, files to the file manager.
// Programs are started directly (never through a shell) and not waited for.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // The caller has checked that `url` is an http(s) link.
  virtual Result<void> open_url(const std::string& url) = 0;
  // Shows the folder of an existing file with the file selected.
  virtual Result<void> reveal(const std::filesystem::path& path) = 0;
};

// xdg-open for links; the FileManager1 D-Bus interface for files, falling back to opening the
// folder with xdg-open when no file manager answers.
std::unique_ptr<Launcher> system_launcher();

}  // namespace brelk::os
