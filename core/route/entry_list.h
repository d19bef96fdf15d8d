#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::route {

// A server that relays CONNECT tunnels for us, reached over TLS.
struct Entry {
  std::string host;
  std::uint16_t port = 443;

  std::string authority() const;  // "host:port", IPv6 literals in brackets
  bool operator==(const Entry&) const = default;
};

// False for every address a relay outside this machine and its network cannot have: loopback,
// private, link-local, unique-local, carrier-grade NAT, multicast, unspecified and broadcast.
bool is_public_address(const boost::asio::ip::address& address);

// Splits "host:port" or "[v6]:port" (port optional, 443 then); fails on anything else.
Result<Entry> parse_authority(std::string_view text);

// Reads the maker's entry list, {"entries": ["host[:port]", ...]}. The whole list is refused when it is
// not that JSON, is empty, or names any address that is not public (an address literal, or "localhost"):
// one such name shows the list cannot be trusted.
Result<std::vector<Entry>> parse_entry_list(std::string_view text);

// The list in the same form, for the cache file.
std::string entry_list_text(const std::vector<Entry>& entries);

}  // namespace brelk::route
