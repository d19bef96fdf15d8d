#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/records/record.h"

namespace brelk::records {

// The JSON object inside an invite-link token of the older JSON form. Read from the decoded text, so its
// messages carry the position.
struct LinkPayload {
  std::uint32_t v = 0;              // format version
  std::string s{};                  // the server's room id
  std::string l{};                  // the link's id
  std::string k{};                  // the link's key
  std::string n{};                  // the server's name
  std::optional<std::string> by{};  // the inviting user's name
  std::optional<std::string> c{};   // a channel's room id
  std::optional<std::string> i{};   // passed along unchanged
  bool operator==(const LinkPayload&) const = default;

  static constexpr std::string_view record_name = "LinkPayload";
  static constexpr auto fields() {
    return std::tuple{required("v", &LinkPayload::v),  required("s", &LinkPayload::s),
                      required("l", &LinkPayload::l),  required("k", &LinkPayload::k),
                      defaulted("n", &LinkPayload::n), optional("by", &LinkPayload::by),
                      optional("c", &LinkPayload::c),  optional("i", &LinkPayload::i)};
  }
};

inline Result<LinkPayload> read_link_payload(std::string_view json_text) {
  return read_text<LinkPayload>(json_text);
}

}  // namespace brelk::records
