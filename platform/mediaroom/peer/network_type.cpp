/*
 * Names the kind of network behind a local address. The address is matched against the system's
 * interface list, the facts of the interface holding it are read from its flags and sysfs, and an
 * ordered set of rules turns them into a name.
 */
#include "platform/mediaroom/peer/network_type.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace brelk::mediaroom {

namespace {

// Compares text, so an IPv6 address must be written as inet_ntop writes it: fe80::1 matches,
// fe80:0:0:0:0:0:0:1 does not.
bool holds(const sockaddr* given, std::string_view address) {
  if (given == nullptr) {
    return false;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (given->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(given)->sin_addr, text, sizeof text);
  } else if (given->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(given)->sin6_addr, text, sizeof text);
  } else {
    return false;
  }
  return address == text;
}

InterfaceFacts facts_of(const std::string& name, unsigned flags) {
  const std::filesystem::path device = std::filesystem::path("/sys/class/net") / name;
  std::error_code ignored;
  InterfaceFacts facts{.name = name,
                       .loopback = (flags & IFF_LOOPBACK) != 0,
                       .wireless = std::filesystem::exists(device / "wireless", ignored) ||
                                   std::filesystem::exists(device / "phy80211", ignored),
                       .tunnel = std::filesystem::exists(device / "tun_flags", ignored)};
  std::ifstream type(device / "type");
  // If the file cannot be opened, hardware_type stays 0, which matches neither type tested later.
  type >> facts.hardware_type;
  std::ifstream uevent(device / "uevent");
  for (std::string line; std::getline(uevent, line);) {
    facts.wwan = facts.wwan || line == "DEVTYPE=wwan";
  }
  return facts;
}

}  // namespace

// The order matters: Wi-Fi and tap devices also report ARPHRD_ETHER, so they must be recognised
// before the ethernet rule.
std::optional<std::string> network_type_of(const InterfaceFacts& facts) {
  if (facts.loopback) {
    return "loopback";
  }
  if (facts.wireless) {
    return "wifi";
  }
  if (facts.wwan || facts.name.starts_with("wwan")) {
    return "cellular";
  }
  if (facts.tunnel || facts.hardware_type == ARPHRD_NONE) {
    return "vpn";
  }
  if (facts.hardware_type == ARPHRD_ETHER) {
    return "ethernet";
  }
  return std::nullopt;
}

std::optional<std::string> network_type_of_address(std::string_view address) {
  ifaddrs* list = nullptr;
  if (address.empty() || getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  // Frees the list on both ways out; the entries and their names are valid only until then.
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owned(list, &freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (holds(entry->ifa_addr, address)) {
      return network_type_of(facts_of(entry->ifa_name, entry->ifa_flags));
    }
  }
  return std::nullopt;
}

}  // namespace brelk::mediaroom
