#pragma once

#include <openssl/ssl.h>

#include <array>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::net {

// The one TLS configuration of every connection the program opens itself (HTTP, WebSocket, the
// router's entry connections). Names are OpenSSL's, in order of preference.
inline constexpr std::array<std::string_view, 3> kTls13Suites = {
    "TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256", "TLS_CHACHA20_POLY1305_SHA256"};
inline constexpr std::array<std::string_view, 6> kTls12Suites = {
    "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-CHACHA20-POLY1305",
    "ECDHE-RSA-AES256-GCM-SHA384",   "ECDHE-RSA-AES128-GCM-SHA256",   "ECDHE-RSA-CHACHA20-POLY1305"};
// The post-quantum hybrid first; it is offered only when the linked OpenSSL knows it (3.0 does not).
inline constexpr std::string_view kHybridGroup = "X25519MLKEM768";
inline constexpr std::array<std::string_view, 3> kClassicGroups = {"X25519", "P-256", "P-384"};

struct TlsPolicy {
  std::string tls13_suites;  // ':'-separated, for SSL_CTX_set_ciphersuites
  std::string tls12_suites;  // ':'-separated, for SSL_CTX_set_cipher_list
  std::string groups;        // ':'-separated, for SSL_CTX_set1_groups_list
  bool hybrid_offered = false;
};

// The policy for the linked OpenSSL: asks it whether it accepts the hybrid group.
TlsPolicy decide_tls_policy();

// Decides the process's policy once, before any TLS connection exists. Later calls change nothing and
// answer false.
bool install_tls_policy();

// The installed policy (installing it first when that has not happened).
const TlsPolicy& tls_policy();

// Restricts a context to TLS 1.2 and 1.3 with the policy's suites and groups. Used for every context
// the program creates (libcurl's CURLOPT_SSL_CTX_FUNCTION, Beast streams, test servers).
Result<void> apply_tls_policy(SSL_CTX* context);

// Logs, once, which key-exchange groups are offered (and why the hybrid is missing, when it is).
void log_tls_policy();

}  // namespace brelk::net
