#pragma once

#include <boost/asio/any_io_executor.hpp>

#include "core/update/transport.h"

namespace brelk::app {

// True when this build has the HTTP client (platform/http) to reach a real feed.
bool have_http_transport();

// The update component's HTTP on the program's HTTP client: with the process's proxy settings, or
// always direct. Empty when this build has no HTTP client.
update::TransportFactory http_transports(boost::asio::any_io_executor executor);

}  // namespace brelk::app
