/*
 * Turns a log call into text in two stages. render_span and render_event build the payload from
 * spans, target, message and fields; LineFormatter later adds the time stamp and level when a sink
 * formats the record. The functions keep no state between calls.
 */
#include "base/log/line_format.h"

#include <fmt/format.h>

#include <ctime>

namespace brelk::log {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace:
      return spdlog::level::trace;
    case Level::debug:
      return spdlog::level::debug;
    case Level::info:
      return spdlog::level::info;
    case Level::warn:
      return spdlog::level::warn;
    case Level::error:
      return spdlog::level::err;
  }
  // Reached only when the value matches no enumerator; it then counts as an error.
  return spdlog::level::err;
}

std::string format_timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, which keeps the fraction between 0 and 999999:
  // one microsecond before the epoch becomes second -1 plus 999999, not a negative fraction.
  auto micros = floor<microseconds>(time).time_since_epoch();
  auto whole = floor<seconds>(micros);
  std::time_t seconds_since_epoch = static_cast<std::time_t>(whole.count());
  std::tm utc{};
  gmtime_r(&seconds_since_epoch, &utc);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, (micros - whole).count());
}

std::string render_span(std::string_view name, std::initializer_list<Field> fields) {
  std::string text(name);
  if (fields.size() > 0) {
    text += '{';
    bool first = true;
    for (const Field& field : fields) {
      fmt::format_to(std::back_inserter(text), "{}{}={}", first ? "" : " ", field.name, field.value);
      first = false;
    }
    text += '}';
  }
  return text;
}

std::string render_event(std::span<const std::string> spans, std::string_view target,
                         std::string_view message, std::initializer_list<Field> fields) {
  std::string text;
  for (const std::string& span : spans) {
    text += span;
    text += ':';
  }
  // Without open spans the line starts directly with the target, with no leading blank.
  if (!spans.empty()) {
    text += ' ';
  }
  fmt::format_to(std::back_inserter(text), "{}: {}", target, message);
  for (const Field& field : fields) {
    fmt::format_to(std::back_inserter(text), " {}={}", field.name, field.value);
  }
  return text;
}

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  // Stays in force for each spdlog level not listed below, including err and critical.
  std::string_view level = "ERROR";
  switch (msg.level) {
    case spdlog::level::trace:
      level = "TRACE";
      break;
    case spdlog::level::debug:
      level = "DEBUG";
      break;
    case spdlog::level::info:
      level = " INFO";
      break;
    case spdlog::level::warn:
      level = " WARN";
      break;
    default:
      break;
  }
  fmt::format_to(std::back_inserter(dest), "{} {} {}\n", format_timestamp(msg.time), level,
                 std::string_view(msg.payload.data(), msg.payload.size()));
}

// The formatter has no members, so a new one is equivalent to a copy.
std::unique_ptr<spdlog::formatter> LineFormatter::clone() const {
  return std::make_unique<LineFormatter>();
}

}  // namespace brelk::log
