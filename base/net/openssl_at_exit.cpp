#include "base/net/openssl_at_exit.h"

#include <openssl/crypto.h>

namespace brelk::net {

bool keep_openssl_state_at_exit() {
  return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

}  // namespace brelk::net
