#pragma once

// The events of join links: a link handed to the program, and someone who joined through the user's own.

#include <string>
#include <string_view>
#include <tuple>

#include "base/records/page_event.h"
#include "base/records/record.h"

namespace brelk::records {

// The link text as it came (a deep link, a second start or the start arguments).
struct JoinLinkEvent {
  static constexpr std::string_view name = "brelk://join-link";
  using payload = std::string;
};

// A user admitted to the server `serverId` through the user's invite link, with the name they go by.
struct LinkJoined {
  std::string server_id{};
  std::string user_id{};
  std::string name{};

  static constexpr std::string_view record_name = "LinkJoined";
  static constexpr auto fields() {
    return std::tuple{required("serverId", &LinkJoined::server_id), required("userId", &LinkJoined::user_id),
                      required("name", &LinkJoined::name)};
  }
  bool operator==(const LinkJoined&) const = default;
};

struct LinkJoinedEvent {
  static constexpr std::string_view name = "brelk://link-joined";
  using payload = LinkJoined;
};

}  // namespace brelk::records
