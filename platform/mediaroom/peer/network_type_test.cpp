/*
 * Checks the network type given for an interface, first from hand-made facts that need no real
 * device, then by address on the machine running the test.
 */
#include "platform/mediaroom/peer/network_type.h"

#include <gtest/gtest.h>
#include <net/if_arp.h>

namespace brelk::mediaroom {
namespace {

TEST(NetworkType, NamesTheKindOfAnInterface) {
  struct Case {
    InterfaceFacts facts;
    std::optional<std::string> type;
  };
  // wwan0 and wg0 differ only in name, yet one is cellular and the other vpn, so the name has to
  // count where no flag is set.
  const Case cases[] = {
      {{.name = "lo", .loopback = true, .hardware_type = ARPHRD_LOOPBACK}, "loopback"},
      {{.name = "wlp2s0", .wireless = true, .hardware_type = ARPHRD_ETHER}, "wifi"},
      {{.name = "wwan0", .hardware_type = ARPHRD_NONE}, "cellular"},
      {{.name = "cdc0", .wwan = true, .hardware_type = ARPHRD_ETHER}, "cellular"},
      {{.name = "tun0", .tunnel = true, .hardware_type = ARPHRD_NONE}, "vpn"},
      {{.name = "tap0", .tunnel = true, .hardware_type = ARPHRD_ETHER}, "vpn"},
      {{.name = "wg0", .hardware_type = ARPHRD_NONE}, "vpn"},
      {{.name = "enp3s0", .hardware_type = ARPHRD_ETHER}, "ethernet"},
      {{.name = "ppp0", .hardware_type = ARPHRD_PPP}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The name tells which row failed, since all rows share this line.
    EXPECT_EQ(network_type_of(c.facts), c.type) << c.facts.name;
  }
}

TEST(NetworkType, FindsTheInterfaceThatHoldsAnAddress) {
  // Needs a loopback interface that is up and holds this address.
  EXPECT_EQ(network_type_of_address("127.0.0.1"), "loopback");
  EXPECT_EQ(network_type_of_address("192.0.2.254"), std::nullopt);  // a documentation address no one holds
  EXPECT_EQ(network_type_of_address(""), std::nullopt);
}

}  // namespace
}  // namespace brelk::mediaroom
