#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk::http {

using Headers = std::vector<std::pair<std::string, std::string>>;
// Told the bytes of a request body sent so far and the body's size.
using TransferProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// The least an answer must keep up once it has begun: on average `bytes_per_second` from its first
// byte on, judged once `grace` has passed. A long-poll's wait comes before the first byte, so it counts
// nothing against the answer.
struct MinimumRate {
  std::size_t bytes_per_second = 0;
  std::chrono::milliseconds grace{0};
};

struct Request {
  std::string method = "GET";
  std::string url{};
  Headers headers{};
  std::string body{};
  // Whole-transfer limit; none waits as long as the server keeps the connection.
  std::optional<std::chrono::milliseconds> timeout{};
  bool follow_redirects = true;
  // The longest answer body taken, counted after decompression; a longer one fails the request.
  std::optional<std::size_t> max_body{};
  // A longer answer is cut at `max_body` instead (the rest is not read) and marked `truncated`.
  bool cut_body = false;
  // An answer slower than this fails the request.
  std::optional<MinimumRate> minimum_rate{};
  // With no whole-transfer limit: the longest time nothing at all may move either way.
  std::optional<std::chrono::seconds> stall_limit{};
  // When set, connections go only to the addresses it allows (numeric text: "127.0.0.1", "::1"), each
  // checked as it is connected, and never through a proxy, so the check sees the peer itself.
  std::function<bool(std::string_view address)> allow_address{};
  // When set, called on the client's executor each time more of the body has gone out.
  TransferProgress upload_progress{};
};

struct Response {
  int status = 0;
  // Empty over HTTP/2, which carries no reason phrase; see reason_or_default().
  std::string reason{};
  Headers headers{};
  std::string body{};
  bool truncated = false;  // cut at the request's `max_body`

  // First header of that name, compared without case.
  std::optional<std::string_view> header(std::string_view name) const;
  // The status line's phrase, or the usual phrase for the status when the server sent none.
  std::string reason_or_default() const;
};

// The usual reason phrase of a status ("Not Found"), empty when unknown.
std::string_view canonical_reason(int status);

}  // namespace brelk::http
