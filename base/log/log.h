#pragma once

#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace brelk::log {

enum class Level { trace, debug, info, warn, error };

// One named value written after the message as name=value.
struct Field {
  std::string_view name;
  std::string value;
};

// Targets are module paths matched by prefix: "brelk_core::sync", "zorv_brelk::splash",
// "brelk_matrix::crypto::backups". Code declares its target once per file:
//   constexpr std::string_view kLogTarget = "brelk_core::audio";
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

// Names an enclosing span for every line logged on this thread while the guard lives.
class Span {
 public:
  explicit Span(std::string name, std::initializer_list<Field> fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
};

}  // namespace brelk::log

// The filter is checked before the message is formatted, so a disabled line costs only the check.
#define BRELK_LOG(level, target, ...)                                 \
  do {                                                                \
    if (::brelk::log::enabled(level, target)) {                       \
      ::brelk::log::write(level, target, ::fmt::format(__VA_ARGS__)); \
    }                                                                 \
  } while (false)

#define LOG_TRACE(...) BRELK_LOG(::brelk::log::Level::trace, kLogTarget, __VA_ARGS__)
#define LOG_DEBUG(...) BRELK_LOG(::brelk::log::Level::debug, kLogTarget, __VA_ARGS__)
#define LOG_INFO(...) BRELK_LOG(::brelk::log::Level::info, kLogTarget, __VA_ARGS__)
#define LOG_WARN(...) BRELK_LOG(::brelk::log::Level::warn, kLogTarget, __VA_ARGS__)
#define LOG_ERROR(...) BRELK_LOG(::brelk::log::Level::error, kLogTarget, __VA_ARGS__)
