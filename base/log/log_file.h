#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brelk::log {

// A log larger than this is moved to brelk.old.log at start; one of exactly this size stays.
inline constexpr std::uintmax_t kRotateAbove = 5'242'880;

// LOCALAPPDATA when set (even empty), else $HOME/.local/share, else the temporary folder; then
// "Zorv Brelk/logs/brelk.log". No side effects.
std::filesystem::path log_file_path();

// The log file opened for appending. While it is open it holds a shared advisory lock, so a second
// process starting at the same time can see that the file is in use and leave it in place.
class LogFile {
 public:
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  static std::optional<LogFile> open(const std::filesystem::path& path);

  int fd() const { return fd_; }

 private:
  explicit LogFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Moves the file to brelk.old.log (replacing it) when it is larger than kRotateAbove and no running
// instance is writing to it. Every failure leaves the file where it is.
void rotate_if_large(const std::filesystem::path& path);

// Creates the folder, rotates and opens the file; nullopt when the folder or the file cannot be made
// (the program then logs to standard error only).
std::optional<LogFile> prepare_log_file(const std::filesystem::path& path);

}  // namespace brelk::log
