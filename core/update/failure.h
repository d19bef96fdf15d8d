#pragma once

#include <expected>
#include <string>

namespace brelk::update {

// What went wrong inside the update component; the program maps the kind to a coded text.
enum class FailureKind {
  io,               // a file could not be written or a program could not be started
  transport,        // no HTTP answer at all: connection, TLS, time-out
  download_status,  // the package host answered with a status outside the success range
  no_platform,      // the feed holds no entry for this system
  signature,        // the package or its signature does not verify
  other,            // a missing or unreadable feed, a bad version text, ...
};

struct Failure {
  FailureKind kind;
  std::string message;  // the component's own display text
};

template <class T>
using Outcome = std::expected<T, Failure>;

inline std::unexpected<Failure> failure(FailureKind kind, std::string message) {
  return std::unexpected(Failure{kind, std::move(message)});
}

}  // namespace brelk::update
