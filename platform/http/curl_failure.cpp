#include "platform/http/curl_failure.h"

#include <cerrno>

namespace brelk::http {
namespace {

using Cause = TransportFailure::Cause;

bool socket_failure(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR;
}

bool tunnel_refused(const CurlFailure& failure) {
  return failure.connect_code >= 300;
}

Cause cause_of(const CurlFailure& failure) {
  switch (failure.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Cause::name_resolution;
    case CURLE_OPERATION_TIMEDOUT:
      return Cause::timed_out;
    default:
      break;
  }
  // The proxy answered: whatever errno is left is not why.
  if (tunnel_refused(failure)) {
    return Cause::other;
  }
  // curl keeps the errno of the last socket failure, which may be a connection attempt to another
  // address of the host: only a socket failure reads every errno, others only a reset (which no
  // connection attempt leaves).
  if (failure.os_errno == ECONNRESET || failure.os_errno == EPIPE) {
    return Cause::reset;
  }
  if (!socket_failure(failure.code)) {
    return Cause::other;
  }
  switch (failure.os_errno) {
    case ECONNREFUSED:
      return Cause::refused;
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
      return Cause::unreachable;
    case ETIMEDOUT:
      return Cause::timed_out;
    default:
      return Cause::other;
  }
}

}  // namespace

TransportFailure transport_failure(const CurlFailure& failure) {
  return {.cause = cause_of(failure),
          .at_proxy = failure.code == CURLE_COULDNT_RESOLVE_PROXY || failure.code == CURLE_PROXY ||
                      tunnel_refused(failure),
          .server_reached = failure.server_reached};
}

}  // namespace brelk::http
