#pragma once

namespace brelk::net {

// Tells OpenSSL to leave its process-wide state in place when the process exits. Threads of the libraries
// we use (the media engine's DTLS and SRTP streaming threads, the HTTP engine's) can still be ending
// then, and their thread-exit handlers use that state. Only the first initialisation of OpenSSL decides,
// so the code that brings those threads calls it from a static initialiser.
bool keep_openssl_state_at_exit();

}  // namespace brelk::net
