#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::records {

// A checked Matrix event id: at most 255 bytes, a leading "$", no NUL byte. The rest is opaque (newer
// room versions drop the server part).
class EventId {
 public:
  // Fails with "ID exceeds 255 bytes", "leading sigil is incorrect or missing" or "invalid characters".
  static Result<EventId> parse(std::string_view text);

  const std::string& str() const { return id_; }

 private:
  explicit EventId(std::string id) : id_(std::move(id)) {}
  std::string id_;
};

}  // namespace brelk::records
