#include "core/chat/network_error.h"

#include <array>

#include "core/base/text.h"

namespace brelk::chat {

std::string_view classify_network_error(std::string_view text) {
  static constexpr std::array<std::string_view, 16> kNetworkPhrases = {"dns error",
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
  const std::string lower = text::to_lower(text);
  for (auto phrase : kNetworkPhrases) {
    if (lower.find(phrase) != std::string::npos) {
      return "offline";
    }
  }
  return "server_down";
}

bool retryable_send_failure(std::string_view text) {
  // A request that never got an answer (refused, dropped, reply lost) may or may not have landed; the
  // transaction id makes sending it again safe.
  const bool network = classify_network_error(text) == "offline" ||
                       text.find("error sending request") != std::string_view::npos;
  const bool server =
      text.find("HTTP 5") != std::string_view::npos || text.find("[50") != std::string_view::npos;
  return (network || server) && text.find("too large") == std::string_view::npos;
}

}  // namespace brelk::chat
