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

// A failure as a value: its own message, the chain of causes (outermost first), an optional
// machine-readable code with the Russian sentence shown to the user, and an optional rate-limit wait.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // A coded failure: its message is "code:" + code + ": " + sentence.
  static Error coded(std::string code, std::string sentence);

  // Wraps this error as the cause of a new one with the given message.
  [[nodiscard]] Error context(std::string message) const&;
  [[nodiscard]] Error context(std::string message) &&;

  [[nodiscard]] Error with_retry_after(RetryAfter wait) &&;

  // Keeps this error's own message and code and records `cause` beneath it (a coded failure whose
  // detail is the library's error).
  [[nodiscard]] Error caused_by(Error cause) &&;

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  const std::optional<std::string>& code() const { return code_; }
  const std::optional<RetryAfter>& retry_after() const { return retry_after_; }

  // Message and every cause joined by ": ".
  std::string chain_text() const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::optional<std::string> code_;
  std::optional<RetryAfter> retry_after_;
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
