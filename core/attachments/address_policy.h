#pragma once

#include <functional>
#include <string_view>

namespace brelk::attachments {

// Where a link preview may go. `host` judges a URL's host as written (a name or an address literal);
// `address` judges each numeric address a connection is actually made to, after the name resolved and
// after every redirect, so a public name that resolves to a private address is refused too.
struct AddressPolicy {
  std::function<bool(std::string_view host)> host;
  std::function<bool(std::string_view address)> address;
};

// True for an address no preview may reach: unspecified and "this network" (0.0.0.0/8), private
// (10/8, 172.16/12, 192.168/16), shared (100.64/10), loopback (127/8, ::1), link-local (169.254/16,
// fe80::/10), broadcast, unique-local (fc00::/7) and "::"; an IPv4-mapped IPv6 address is judged as its
// IPv4 address. Anything that is not a numeric address counts as local.
bool is_local_address(std::string_view address);

// True for a host that is local by its text: none, a local address literal (as above), "localhost" and
// names under .localhost, .local or .internal, and names without a dot.
bool is_local_host(std::string_view host);

// Public sites only: the rules above.
AddressPolicy public_sites_only();

}  // namespace brelk::attachments
