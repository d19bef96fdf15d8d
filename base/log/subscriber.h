#pragma once

#include <spdlog/sinks/sink.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/error/error.h"
#include "base/log/filter.h"
#include "base/log/log.h"

namespace brelk::log {

// Filters events, shapes them into lines and hands them to one output. The process has one installed
// globally (what LOG_* writes to); tests build their own with their own output and clock.
class Subscriber {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  Subscriber(
      Filter filter, std::shared_ptr<spdlog::sinks::sink> output,
      Clock clock = [] { return std::chrono::system_clock::now(); });

  bool enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }

  // Writes the event with the calling thread's open spans. Never fails the caller.
  void write(Level level, std::string_view target, std::string_view message,
             std::initializer_list<Field> fields = {}) const;

 private:
  Filter filter_;
  std::shared_ptr<spdlog::sinks::sink> output_;
  Clock clock_;
};

// Makes the subscriber the process's own; it then lives until the process ends. Fails when one is
// installed already.
Result<void> install_global(std::unique_ptr<Subscriber> subscriber);

}  // namespace brelk::log
