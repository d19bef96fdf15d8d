#pragma once

#include <string>

namespace brelk::http {

// The key-exchange groups offered in TLS handshakes, strongest first, in OpenSSL's list syntax.
// The hybrid post-quantum group is offered only when the linked OpenSSL knows it.
std::string tls_groups();

// True when the linked OpenSSL supports the hybrid X25519MLKEM768 group.
bool tls_hybrid_group_supported();

}  // namespace brelk::http
