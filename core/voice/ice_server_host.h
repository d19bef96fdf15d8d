#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelk::voice {

// The host of an ICE server address as STUN/TURN write it ("turn:host:port?transport=udp",
// "turns://host:443", "stun:[2001:db8::1]:3478"), brackets of an IPv6 address removed; none when the host
// would be empty.
std::optional<std::string> server_host_of_url(std::string_view url);

}  // namespace brelk::voice
