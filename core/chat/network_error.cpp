#include "core/chat/network_error.h"

#include "core/state/connection_status.h"

namespace brelk::chat {

bool retryable_send_failure(std::string_view text) {
  // A request that never got an answer (refused, dropped, reply lost) may or may not have landed; the
  // transaction id makes sending it again safe.
  const bool network = state::classify_network_error(text) == "offline" ||
                       text.find("error sending request") != std::string_view::npos;
  const bool server =
      text.find("HTTP 5") != std::string_view::npos || text.find("[50") != std::string_view::npos;
  return (network || server) && text.find("too large") == std::string_view::npos;
}

}  // namespace brelk::chat
