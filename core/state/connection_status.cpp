/*
 * Turns failures into the status words offline and server_down, and failure counts into waiting
 * times. There are two classifiers because the sources differ: one reads the typed kind of an
 * error and ignores its text, the other has only a text to search. is_down recognises both words
 * and is what apply_connection and conn_retry rely on, so a further down word must be added there
 * as well.
 */
#include "core/state/connection_status.h"

#include <array>

#include "base/text/text.h"

namespace brelk::state {
namespace {

// A refused connection means that something answered, so it does not speak against the user's
// network. The switch has no default, which lets a compiler warn about a cause that is not listed;
// the return after it covers values outside the enum.
bool own_network_down(TransportFailure::Cause cause) {
  using enum TransportFailure::Cause;
  switch (cause) {
    case name_resolution:
    case unreachable:
    case timed_out:
    case reset:
      return true;
    case refused:
    case cancelled:
    case other:
      return false;
  }
  return false;
}

}  // namespace

std::string classify_network_error(const Error& error) {
  // Null when the error has no kind or another one, such as a server's answer; such errors end as
  // server_down.
  const auto* failure = std::get_if<TransportFailure>(error.kind());
  // A time-out once the server's host was reached is the server's slowness, not the network's.
  const bool server_slow =
      failure != nullptr && failure->cause == TransportFailure::Cause::timed_out && failure->server_reached;
  // server_reached matters for a time-out alone: a reset or unreachable failure stays offline even
  // with it set.
  return failure != nullptr && own_network_down(failure->cause) && !server_slow ? "offline" : "server_down";
}

std::string classify_route_label(std::string_view label) {
  static constexpr std::array<std::string_view, 16> kOffline{"dns error",
                                                             "failed to lookup",
                                                             "name or service not known",
                                                             "temporary failure in name resolution",
                                                             "no such host",
                                                             "network is unreachable",
                                                             "no route to host",
                                                             "network unreachable",
                                                             "timed out",
                                                             "timeout",
                                                             "connection reset",
                                                             "broken pipe",
                                                             "os error 101",
                                                             "os error 113",
                                                             "os error 11001",
                                                             "nodename nor servname"};
  // The markers are all lower case, so the label must be too: "CONNECTION RESET by peer" is found
  // by "connection reset".
  const std::string lower = text::to_lower(label);
  for (std::string_view marker : kOffline) {
    if (lower.find(marker) != std::string::npos) {
      return "offline";
    }
  }
  return "server_down";
}

std::chrono::seconds sync_backoff(std::uint32_t failures) {
  static constexpr std::array<int, 5> kSeconds{1, 2, 4, 8, 15};
  // Without this case, failures - 1 would wrap around and index far outside the table.
  if (failures == 0) {
    return std::chrono::seconds(0);
  }
  // The fifth failure reads the last entry, 15 s; from the sixth on the count is past the table
  // and the wait stays at 30 s.
  return std::chrono::seconds(failures <= kSeconds.size() ? kSeconds[failures - 1] : 30);
}

records::SyncStatus plain_status(std::string state) {
  records::SyncStatus status;
  status.state = std::move(state);
  return status;
}

// "connecting" is not a down word, so callers that also mean a retry under way have to test for it
// themselves, as apply_connection does.
bool is_down(std::string_view state) {
  return state == "offline" || state == "server_down";
}

}  // namespace brelk::state
