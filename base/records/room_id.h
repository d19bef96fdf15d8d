#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::records {

// A checked Matrix room id: at most 255 bytes, a leading "!", no NUL byte. The rest is opaque (newer
// room versions drop the server part).
class RoomId {
 public:
  // Fails with "ID exceeds 255 bytes", "leading sigil is incorrect or missing" or "invalid characters".
  static Result<RoomId> parse(std::string_view text);

  const std::string& str() const { return id_; }
  auto operator<=>(const RoomId&) const = default;

 private:
  explicit RoomId(std::string id) : id_(std::move(id)) {}
  std::string id_;
};

}  // namespace brelk::records
