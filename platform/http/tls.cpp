#include "platform/http/tls.h"

#include <openssl/crypto.h>

namespace brelk::http {

namespace {

// OpenSSL 3.5 is the first release with ML-KEM and the hybrid group.
constexpr unsigned long kFirstHybridVersion = 0x30500000UL;

}  // namespace

bool tls_hybrid_group_supported() {
  return OpenSSL_version_num() >= kFirstHybridVersion;
}

std::string tls_groups() {
  std::string groups = "X25519:P-256:P-384";
  if (tls_hybrid_group_supported())
    groups = "X25519MLKEM768:" + groups;
  return groups;
}

}  // namespace brelk::http
