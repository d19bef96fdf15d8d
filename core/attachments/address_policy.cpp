/*
 * Decides whether a host name or numeric address is local, using text and bit tests without any
 * name lookup. Hosts that are literals are handed to the address check, and IPv4-mapped IPv6 goes
 * through the same IPv4 range table, so one set of ranges covers each spelling. The policy at the
 * end negates both checks, and what can't be parsed as an address is refused.
 */
#include "core/attachments/address_policy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <string>

namespace brelk::attachments {
namespace {

bool in_v4(std::uint32_t address, std::uint32_t network, int bits) {
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (address & mask) == (network & mask);
}

// Expects host byte order, as the table's constants are written.
bool local_v4(std::uint32_t a) {
  struct Range {
    std::uint32_t network;
    int bits;
  };
  static constexpr std::array<Range, 8> kLocal = {{
      {0x00000000, 8},   // this network
      {0x0A000000, 8},   // private
      {0x64400000, 10},  // shared address space
      {0x7F000000, 8},   // loopback
      {0xA9FE0000, 16},  // link-local
      {0xAC100000, 12},  // private
      {0xC0A80000, 16},  // private
      {0xFFFFFFFF, 32},  // broadcast
  }};
  for (const auto& range : kLocal) {
    if (in_v4(a, range.network, range.bits)) {
      return true;
    }
  }
  return false;
}

std::string without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

bool is_numeric(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

}  // namespace

bool is_local_address(std::string_view address) {
  const std::string text = without_brackets(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return local_v4(ntohl(v4.s_addr));
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
    return true;
  }
  const auto* b = v6.s6_addr;
  bool mapped = true;
  for (int i = 0; i < 10; ++i) {
    mapped = mapped && b[i] == 0;
  }
  mapped = mapped && b[10] == 0xFF && b[11] == 0xFF;
  if (mapped) {
    return local_v4((std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                    (std::uint32_t{b[14]} << 8) | b[15]);
  }
  bool zero_head = true;
  for (int i = 0; i < 15; ++i) {
    zero_head = zero_head && b[i] == 0;
  }
  if (zero_head && (b[15] == 0 || b[15] == 1)) {
    return true;  // :: and ::1
  }
  return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

bool is_local_host(std::string_view host) {
  if (host.empty()) {
    return true;
  }
  std::string name = without_brackets(host);
  // Literals go first: a public IPv6 literal has no dot and would otherwise fall under the
  // dotless-name rule.
  if (is_numeric(name)) {
    return is_local_address(name);
  }
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  // "localhost." names the same host as "localhost". A host of dots alone ends up empty, which has
  // no dot and so counts as local.
  while (!name.empty() && name.back() == '.') {
    name.pop_back();
  }
  return name == "localhost" || name.ends_with(".localhost") || name.ends_with(".local") ||
         name.ends_with(".internal") || name.find('.') == std::string::npos;
}

AddressPolicy public_sites_only() {
  return AddressPolicy{.host = [](std::string_view host) { return !is_local_host(host); },
                       .address = [](std::string_view address) { return !is_local_address(address); }};
}

}  // namespace brelk::attachments
