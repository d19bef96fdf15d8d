#pragma once

#include <string>
#include <string_view>

namespace brelk::homeserver {

// A user's password as the server keeps it: a salted PBKDF2 hash, so a saved world holds no password.
struct PasswordHash {
  std::string salt;  // base64
  std::string hash;  // base64

  static PasswordHash of(std::string_view password);
  bool matches(std::string_view password) const;
};

}  // namespace brelk::homeserver
