#pragma once

#include <spdlog/sinks/sink.h>

#include <memory>
#include <mutex>
#include <optional>

#include "base/log/log_file.h"

namespace brelk::log {

// The subscriber's output: each line goes whole to the error stream, then to the log file under a lock
// shared by all threads, so lines never interleave inside the file. Write failures are ignored; the next
// line is tried again.
class LogWriter final : public spdlog::sinks::sink {
 public:
  // error_fd is not owned (standard error in the program, a pipe or file in tests).
  LogWriter(int error_fd, std::optional<LogFile> file);

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override {}
  // The line format is fixed; patterns are not used.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  bool has_file() const { return file_.has_value(); }

 private:
  int error_fd_;
  std::mutex formatter_mutex_;
  std::unique_ptr<spdlog::formatter> formatter_;
  std::mutex file_mutex_;
  std::optional<LogFile> file_;
};

}  // namespace brelk::log
