#include "core/chat/network_error.h"

namespace brelk::chat {

bool retryable_send_failure(const Error& error) {
  // A request that never got an answer (refused, dropped, reply lost) may or may not have landed; the
  // transaction id makes sending it again safe.
  if (const auto* failure = std::get_if<TransportFailure>(error.kind())) {
    return failure->cause != TransportFailure::Cause::cancelled;
  }
  const auto* answer = std::get_if<ServerAnswer>(error.kind());
  return answer != nullptr && answer->status >= 500 && answer->status <= 599 &&
         answer->errcode != "M_TOO_LARGE";
}

}  // namespace brelk::chat
