/*
 * Runs server_host_of_url over well-formed, sloppy and empty addresses.
 */
#include "core/voice/ice_server_host.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

TEST(ServerHostOfUrl, ReducesAnIceServerAddressToItsHost) {
  struct Case {
    std::string_view url;
    std::optional<std::string> host;
  };
  // The doubled bracket and the four slashes show that repeats are stripped too. "turn::3478" has
  // nothing between scheme and port, so it yields no host, just like an address that ends after
  // its scheme.
  const Case cases[] = {
      {"turn:192.0.2.10:3478?transport=udp", "192.0.2.10"},
      {"turns://192.0.2.10:443?transport=tcp", "192.0.2.10"},
      {"stun:[2001:db8::1]:3478", "2001:db8::1"},
      {"turn:[[2001:db8::2]", "2001:db8::2"},
      {"192.0.2.10", "192.0.2.10"},
      {"turn:relay.example.org/path", "relay.example.org"},
      {"turn:////relay.example.org", "relay.example.org"},
      {"turn:", std::nullopt},
      {"turn::3478", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server_host_of_url(c.url), c.host) << c.url;
  }
}

}  // namespace
}  // namespace brelk::voice
