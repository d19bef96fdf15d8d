#include "base/net/tls_policy.h"

#include <openssl/err.h>
#include <openssl/opensslv.h>

#include <memory>
#include <mutex>
#include <optional>

#include "base/log/log.h"

namespace brelk::net {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::net";

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) {
      text += ':';
    }
    text += name;
  }
  return text;
}

bool library_accepts_group(std::string_view group) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> probe(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  if (!probe) {
    ERR_clear_error();
    return false;
  }
  bool accepted = SSL_CTX_set1_groups_list(probe.get(), std::string(group).c_str()) == 1;
  ERR_clear_error();  // an unknown group leaves its complaint on the error queue
  return accepted;
}

std::string openssl_errors() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) {
      text += "; ";
    }
    text += buffer;
  }
  return text;
}

std::once_flag installed_once;
std::optional<TlsPolicy> installed_policy;
std::once_flag logged_once;

}  // namespace

TlsPolicy decide_tls_policy() {
  TlsPolicy policy{joined(kTls13Suites), joined(kTls12Suites), joined(kClassicGroups), false};
  if (library_accepts_group(kHybridGroup)) {
    policy.groups = std::string(kHybridGroup) + ":" + policy.groups;
    policy.hybrid_offered = true;
  }
  return policy;
}

bool install_tls_policy() {
  bool first = false;
  std::call_once(installed_once, [&] {
    installed_policy = decide_tls_policy();
    first = true;
  });
  return first;
}

const TlsPolicy& tls_policy() {
  install_tls_policy();
  return *installed_policy;
}

Result<void> apply_tls_policy(SSL_CTX* context) {
  const TlsPolicy& policy = tls_policy();
  ERR_clear_error();
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1) {
    return fail(Error(openssl_errors()).context("tls: cannot limit protocol versions"));
  }
  if (SSL_CTX_set_ciphersuites(context, policy.tls13_suites.c_str()) != 1 ||
      SSL_CTX_set_cipher_list(context, policy.tls12_suites.c_str()) != 1) {
    return fail(Error(openssl_errors()).context("tls: cannot set cipher suites"));
  }
  if (SSL_CTX_set1_groups_list(context, policy.groups.c_str()) != 1) {
    return fail(Error(openssl_errors()).context("tls: cannot set key-exchange groups"));
  }
  return {};
}

void log_tls_policy() {
  std::call_once(logged_once, [] {
    const TlsPolicy& policy = tls_policy();
    if (policy.hybrid_offered) {
      LOG_INFO("tls: key exchange offers {}", policy.groups);
    } else {
      LOG_INFO("tls: {} has no {}; key exchange falls back to x25519, P-256, P-384",
               OpenSSL_version(OPENSSL_VERSION), kHybridGroup);
    }
  });
}

}  // namespace brelk::net
