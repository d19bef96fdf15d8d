#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::records {

// A checked Matrix user id: "@", a localpart of printable ASCII without ":", ":", and a server name (a host
// name, an IPv4 address or a bracketed IPv6 address, with an optional port); at most 255 bytes.
class UserId {
 public:
  static Result<UserId> parse(std::string_view text);

  const std::string& str() const { return id_; }
  std::string_view localpart() const;
  std::string_view server_name() const;

 private:
  explicit UserId(std::string id) : id_(std::move(id)) {}
  std::string id_;
};

}  // namespace brelk::records
