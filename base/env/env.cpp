/*
 * Reads variables through one replaceable source, the process environment unless a ScopedSource
 * has put another in its place.
 */
#include "base/env/env.h"

#include <cstdlib>

namespace brelk::env {
namespace {

std::optional<std::string> from_process(std::string_view name) {
  // getenv needs a terminated string, which a view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

Source& current_source() {
  static Source source = from_process;
  return source;
}

}  // namespace

std::optional<std::string> get(std::string_view name) {
  return current_source()(name);
}

bool flag(std::string_view name) {
  auto value = get(name);
  return value && !value->empty() && *value != "0";
}

// Nested guards must end in reverse order, or an outer source is lost.
ScopedSource::ScopedSource(Source source) : previous_(std::move(current_source())) {
  current_source() = std::move(source);
}

ScopedSource::~ScopedSource() {
  current_source() = std::move(previous_);
}

}  // namespace brelk::env
