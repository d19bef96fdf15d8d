#pragma once

#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "core/route/dialer.h"
#include "core/route/entry_list.h"
#include "core/route/tls_client.h"

namespace brelk::route {

// A tunnel to `target` inside a TLS connection to an entry server. The entry server sees the target's
// name and the bytes of the connection inside, which the program encrypts end to end itself.
struct EntryTunnel {
  std::unique_ptr<TlsStream> stream;
  std::string early;  // bytes of the tunnel that came with the entry server's answer
};

rt::Task<Result<EntryTunnel>> open_entry_tunnel(Dialer& dialer, TlsClient& tls, const Entry& entry,
                                                const std::string& target);

}  // namespace brelk::route
