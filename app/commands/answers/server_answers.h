#pragma once

// What the server commands answer beyond plain values and the records of base/records.

#include <optional>
#include <string>

#include "base/records/record.h"

namespace brelk::commands {

// Where an invite link leads, as the link tells before anyone joins.
struct LinkInfo {
  std::string server_id{};
  std::string name{};
  std::optional<std::string> by{};            // the inviting user's name
  std::optional<std::string> channel{};       // the channel the link opens
  std::optional<std::string> registration{};  // the invite code a newcomer registers with
  bool operator==(const LinkInfo&) const = default;

  static constexpr std::string_view record_name = "LinkInfo";
  static constexpr auto fields() {
    return std::tuple{records::required("serverId", &LinkInfo::server_id),
                      records::required("name", &LinkInfo::name), records::optional("by", &LinkInfo::by),
                      records::optional("channel", &LinkInfo::channel),
                      records::optional("registration", &LinkInfo::registration)};
  }
};

// The server an invite link brought the user into (or to its door, for a knock).
struct JoinedLink {
  std::string server_id{};
  std::string name{};
  std::optional<std::string> channel{};
  bool joined = false;  // the user was in the server already
  bool operator==(const JoinedLink&) const = default;

  static constexpr std::string_view record_name = "JoinedLink";
  static constexpr auto fields() {
    return std::tuple{
        records::required("serverId", &JoinedLink::server_id), records::required("name", &JoinedLink::name),
        records::optional("channel", &JoinedLink::channel), records::required("joined", &JoinedLink::joined)};
  }
};

}  // namespace brelk::commands
