#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelk::mediaroom {

// What the system says of one network interface.
struct InterfaceFacts {
  std::string name{};
  bool loopback = false;
  bool wireless = false;       // a Wi-Fi device
  bool tunnel = false;         // a tun/tap device (VPNs)
  bool wwan = false;           // a mobile broadband modem
  unsigned hardware_type = 0;  // ARPHRD_*; WireGuard's is ARPHRD_NONE
};

// The kind of network an interface belongs to, by the names the statistics use: "loopback", "wifi",
// "cellular", "vpn" or "ethernet"; none for any other.
std::optional<std::string> network_type_of(const InterfaceFacts& facts);

// The kind of network of the interface that holds `address` (IPv4 or IPv6 text); none when no interface
// holds it.
std::optional<std::string> network_type_of_address(std::string_view address);

}  // namespace brelk::mediaroom
