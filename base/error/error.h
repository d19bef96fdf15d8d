#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace brelk {

// How long a server asked us to wait before trying again (a rate-limit answer).
// `std::monostate`: the server gave neither a delay nor a point in time.
using RetryAfter =
    std::variant<std::monostate, std::chrono::nanoseconds, std::chrono::system_clock::time_point>;

// A request that got no answer, and why.
struct TransportFailure {
  enum class Cause {
    name_resolution,  // the host name did not resolve
    unreachable,      // no route to the host, or the network is down
    timed_out,
    reset,      // the connection broke mid-exchange (reset by the peer, broken pipe)
    refused,    // nothing accepted the connection
    cancelled,  // the caller stopped waiting
    other,      // TLS, protocol, an empty reply, ...
  };
  Cause cause = Cause::other;
  bool at_proxy = false;  // the proxy on the way failed it (not resolved, tunnel refused)
  // The server's host itself was reached (connected to it, or its TLS done through a proxy's tunnel):
  // whatever failed after that, the network on the way worked.
  bool server_reached = false;

  bool operator==(const TransportFailure&) const = default;
};

// The server answered with a failure status; `errcode` is a Matrix homeserver's error code, when the
// answer had one.
struct ServerAnswer {
  int status = 0;
  std::string errcode{};

  bool operator==(const ServerAnswer&) const = default;
};

// What a failure was, recorded where it was made, so that decisions need not read its words.
using ErrorKind = std::variant<TransportFailure, ServerAnswer>;

// A failure as a value: its own message, the chain of causes (outermost first), an optional
// machine-readable code with the Russian sentence shown to the user, an optional rate-limit wait and an
// optional kind.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // A coded failure: its message is "code:" + code + ": " + sentence.
  static Error coded(std::string code, std::string sentence);

  // Wraps this error as the cause of a new one with the given message.
  [[nodiscard]] Error context(std::string message) const&;
  [[nodiscard]] Error context(std::string message) &&;

  [[nodiscard]] Error with_retry_after(RetryAfter wait) &&;
  [[nodiscard]] Error with_kind(ErrorKind kind) &&;

  // Keeps this error's own message and code and records `cause` beneath it (a coded failure whose
  // detail is the library's error).
  [[nodiscard]] Error caused_by(Error cause) &&;

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  const std::optional<std::string>& code() const { return code_; }
  const std::optional<RetryAfter>& retry_after() const { return retry_after_; }
  // This failure's kind, else its nearest cause's (wrapping keeps what the failure was); null when none
  // was recorded. `std::get_if` takes it as it is.
  const ErrorKind* kind() const;

  // Message and every cause joined by ": ".
  std::string chain_text() const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::optional<std::string> code_;
  std::optional<RetryAfter> retry_after_;
  std::optional<ErrorKind> kind_;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

}  // namespace brelk
