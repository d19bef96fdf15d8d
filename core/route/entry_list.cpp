#include "core/route/entry_list.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace brelk::route {
namespace {

using boost::asio::ip::address;
using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

struct V4Block {
  std::uint32_t base;
  int prefix;
};

// Blocks no relay on the open network can sit in.
constexpr V4Block kNonPublicV4[] = {
    {0x00000000, 8},   // "this network"
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // carrier-grade NAT
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local
    {0xAC100000, 12},  // private
    {0xC0A80000, 16},  // private
    {0xE0000000, 4},   // multicast
    {0xF0000000, 4},   // reserved, broadcast
};

bool is_public_v4(const address_v4& v4) {
  const std::uint32_t bits = v4.to_uint();
  return std::none_of(std::begin(kNonPublicV4), std::end(kNonPublicV4), [bits](const V4Block& block) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - block.prefix);
    return (bits & mask) == block.base;
  });
}

bool is_public_v6(const address_v6& v6) {
  if (v6.is_v4_mapped()) {
    return is_public_v4(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6));
  }
  const auto bytes = v6.to_bytes();
  const bool unique_local = (bytes[0] & 0xFE) == 0xFC;
  return !(v6.is_unspecified() || v6.is_loopback() || v6.is_link_local() || v6.is_site_local() ||
           v6.is_multicast() || unique_local);
}

bool is_host_name(std::string_view host) {
  return !host.empty() && host.size() <= 253 && host.front() != '-' && host.front() != '.' &&
         std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.';
         });
}

bool names_this_machine(std::string_view host) {
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  while (!lower.empty() && lower.back() == '.') {
    lower.pop_back();
  }
  return lower == "localhost" || lower.ends_with(".localhost");
}

// Refuses an entry whose host is not a public place on the network.
Result<void> check_public(const Entry& entry) {
  boost::system::error_code not_literal;
  const address literal = boost::asio::ip::make_address(entry.host, not_literal);
  if (!not_literal) {
    if (!is_public_address(literal)) {
      return fail("\"" + entry.host + "\" is not a public address");
    }
    return {};
  }
  if (names_this_machine(entry.host)) {
    return fail("\"" + entry.host + "\" names this machine");
  }
  return {};
}

}  // namespace

std::string Entry::authority() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool is_public_address(const address& address) {
  return address.is_v4() ? is_public_v4(address.to_v4()) : is_public_v6(address.to_v6());
}

Result<Entry> parse_authority(std::string_view text) {
  Entry entry;
  std::string_view port_text;
  bool has_port = false;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
      return fail("\"" + std::string(text) + "\" has no closing bracket");
    }
    entry.host = std::string(text.substr(1, close - 1));
    auto rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) {
      return fail("\"" + std::string(text) + "\" is not host:port");
    }
    has_port = !rest.empty();
    port_text = has_port ? rest.substr(1) : rest;
    boost::system::error_code not_v6;
    boost::asio::ip::make_address_v6(entry.host, not_v6);
    if (not_v6) {
      return fail("\"" + std::string(text) + "\" is not host:port");
    }
  } else {
    const auto colon = text.rfind(':');
    entry.host = std::string(text.substr(0, colon));
    has_port = colon != std::string_view::npos;
    port_text = has_port ? text.substr(colon + 1) : std::string_view();
    if (!is_host_name(entry.host)) {
      return fail("\"" + std::string(text) + "\" is not host:port");
    }
  }
  if (has_port) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (error != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
      return fail("\"" + std::string(text) + "\" has no valid port");
    }
    entry.port = static_cast<std::uint16_t>(port);
  }
  return entry;
}

Result<std::vector<Entry>> parse_entry_list(std::string_view text) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    return fail("not JSON");
  }
  const auto listed = document.is_object() ? document.find("entries") : document.end();
  if (listed == document.end() || !listed->is_array()) {
    return fail("no \"entries\" list");
  }
  std::vector<Entry> entries;
  for (const auto& item : *listed) {
    if (!item.is_string()) {
      return fail("an entry is not a text");
    }
    auto entry = parse_authority(item.get<std::string>());
    if (!entry) {
      return fail(std::move(entry.error()));
    }
    if (auto checked = check_public(*entry); !checked) {
      return fail(std::move(checked.error()));
    }
    if (std::find(entries.begin(), entries.end(), *entry) == entries.end()) {
      entries.push_back(std::move(*entry));
    }
  }
  if (entries.empty()) {
    return fail("the list is empty");
  }
  return entries;
}

std::string entry_list_text(const std::vector<Entry>& entries) {
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& entry : entries) {
    listed.push_back(entry.authority());
  }
  return nlohmann::json{{"entries", std::move(listed)}}.dump();
}

}  // namespace brelk::route
