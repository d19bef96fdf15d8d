/*
 * Runs a table of libcurl results through transport_failure() and compares the whole
 * TransportFailure, so a wrong proxy flag fails a row just as a wrong cause does. The rows pair
 * curl codes with errno values that do or do not explain them, and with proxy answers on both
 * sides of 300.
 */
#include "platform/http/curl_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace brelk::http {
namespace {

using Cause = TransportFailure::Cause;

TEST(CurlFailure, TellsWhyByCodeErrnoAndTheProxysAnswer) {
  struct Case {
    const char* name;
    // Filled in the order code, errno, proxy answer; what a row leaves out keeps its default, so
    // {CURLE_GOT_NOTHING} has errno 0.
    CurlFailure failure;
    TransportFailure expected;
  };
  // TunnelRefused depends on the order of the checks: 502 is at least 300, so ENETUNREACH is not
  // looked at. With 200 in TunnelUpThenReset the errno counts again and gives reset.
  for (const auto& [name, failure, expected] : std::vector<Case>{
           {"UnknownHost", {CURLE_COULDNT_RESOLVE_HOST}, {Cause::name_resolution}},
           {"UnknownProxy", {CURLE_COULDNT_RESOLVE_PROXY}, {Cause::name_resolution, true}},
           {"TimedOut", {CURLE_OPERATION_TIMEDOUT, ENETUNREACH}, {Cause::timed_out}},
           {"Refused", {CURLE_COULDNT_CONNECT, ECONNREFUSED}, {Cause::refused}},
           {"NoRoute", {CURLE_COULDNT_CONNECT, EHOSTUNREACH}, {Cause::unreachable}},
           {"NetworkUnreachable", {CURLE_COULDNT_CONNECT, ENETUNREACH}, {Cause::unreachable}},
           {"NetworkDown", {CURLE_SEND_ERROR, ENETDOWN}, {Cause::unreachable}},
           {"ConnectTimedOut", {CURLE_COULDNT_CONNECT, ETIMEDOUT}, {Cause::timed_out}},
           {"ResetWhileReading", {CURLE_RECV_ERROR, ECONNRESET}, {Cause::reset}},
           {"BrokenPipe", {CURLE_SEND_ERROR, EPIPE}, {Cause::reset}},
           {"ResetInTheHandshake", {CURLE_SSL_CONNECT_ERROR, ECONNRESET}, {Cause::reset}},
           // An errno left by an attempt on another address does not explain a later failure.
           {"HandshakeAfterAFailedAttempt", {CURLE_SSL_CONNECT_ERROR, ENETUNREACH}, {Cause::other}},
           {"EmptyReplyAfterAFailedAttempt", {CURLE_GOT_NOTHING, ECONNREFUSED}, {Cause::other}},
           {"EmptyReply", {CURLE_GOT_NOTHING}, {Cause::other}},
           {"TunnelRefused", {CURLE_COULDNT_CONNECT, ENETUNREACH, 502}, {Cause::other, true}},
           {"TunnelUpThenReset", {CURLE_RECV_ERROR, ECONNRESET, 200}, {Cause::reset}},
           {"ProxyHandshake", {CURLE_PROXY}, {Cause::other, true}},
       }) {
    EXPECT_EQ(transport_failure(failure), expected) << name;
  }
}

}  // namespace
}  // namespace brelk::http
