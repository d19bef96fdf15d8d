#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/records/record.h"

namespace brelk::records {

// One of a server's invite links as its members see it.
struct InviteLinkView {
  std::string id{};
  std::string by{};  // the user who made it
  std::uint64_t created = 0;
  std::uint64_t expires = 0;   // 0: never
  std::uint64_t max_uses = 0;  // 0: no limit
  std::uint64_t uses = 0;
  std::optional<std::string> channel{};  // the channel it opens, if any
  bool active = false;                   // it still admits
  std::optional<std::string> url{};      // its short link, once the link service gave a code
  bool operator==(const InviteLinkView&) const = default;

  static constexpr std::string_view record_name = "InviteLinkView";
  static constexpr auto fields() {
    using V = InviteLinkView;
    return std::tuple{required("id", &V::id),
                      required("by", &V::by),
                      required("created", &V::created),
                      required("expires", &V::expires),
                      required("maxUses", &V::max_uses),
                      required("uses", &V::uses),
                      optional("channel", &V::channel),
                      required("active", &V::active),
                      optional("url", &V::url)};
  }
};

}  // namespace brelk::records
