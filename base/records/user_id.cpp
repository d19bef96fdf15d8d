#include "base/records/user_id.h"

#include <algorithm>
#include <cctype>

namespace brelk::records {
namespace {

bool valid_port(std::string_view port) {
  return !port.empty() && port.size() <= 5 &&
         std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool valid_server_name(std::string_view server) {
  std::string_view host = server;
  if (server.starts_with('[')) {
    auto close = server.find(']');
    if (close == std::string_view::npos || close == 1) {
      return false;
    }
    std::string_view inside = server.substr(1, close - 1);
    if (!std::ranges::all_of(inside,
                             [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; })) {
      return false;
    }
    std::string_view rest = server.substr(close + 1);
    return rest.empty() || (rest.starts_with(':') && valid_port(rest.substr(1)));
  }
  if (auto colon = server.find(':'); colon != std::string_view::npos) {
    if (!valid_port(server.substr(colon + 1))) {
      return false;
    }
    host = server.substr(0, colon);
  }
  return !host.empty() &&
         std::ranges::all_of(host, [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

}  // namespace

Result<UserId> UserId::parse(std::string_view text) {
  if (text.size() > 255) {
    return fail("ID exceeds 255 bytes");
  }
  if (!text.starts_with('@')) {
    return fail("leading sigil is incorrect or missing");
  }
  auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    return fail("missing server name");
  }
  std::string_view localpart = text.substr(1, colon - 1);
  if (localpart.empty() ||
      !std::ranges::all_of(localpart, [](unsigned char c) { return c >= 0x21 && c <= 0x7E && c != ':'; })) {
    return fail("invalid characters");
  }
  if (!valid_server_name(text.substr(colon + 1))) {
    return fail("invalid server name");
  }
  return UserId(std::string(text));
}

std::string_view UserId::localpart() const {
  std::string_view id = id_;
  return id.substr(1, id.find(':') - 1);
}

std::string_view UserId::server_name() const {
  std::string_view id = id_;
  return id.substr(id.find(':') + 1);
}

}  // namespace brelk::records
