#pragma once

#include <spdlog/formatter.h>

#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/log/log.h"

namespace brelk::log {

spdlog::level::level_enum to_spdlog(Level level);

// "2026-12-16T03:36:01.123456Z": UTC, microseconds, rounded down.
std::string format_timestamp(std::chrono::system_clock::time_point time);

// "name" or "name{a=1 b=2}": how an open span is shown in front of a line.
std::string render_span(std::string_view name, std::initializer_list<Field> fields);

// Everything after the level: the open spans (outermost first, each followed by ':'), a blank, the target
// and ':', then the message and each field as name=value, separated by blanks.
std::string render_event(std::span<const std::string> spans, std::string_view target,
                         std::string_view message, std::initializer_list<Field> fields);

// Turns a record whose payload came from render_event into one line: time stamp, level right-aligned to
// five characters, the payload and a line break. No colours, thread ids or source positions.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace brelk::log
