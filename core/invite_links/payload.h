#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "core/invite_links/short_code.h"

// What an invite link carries, its two encodings and the server's record of a link.
namespace brelk::invite_links {

// The decoded link: the space, the link's id and secret key, and what the joining side shows.
struct LinkPayload {
  std::uint32_t v = 2;              // 1: JSON form, 2: compact form
  std::string s{};                  // the space's room id
  std::string l{};                  // link id: the state key of the link's record
  std::string k{};                  // link key; the record holds only its digest
  std::string n{};                  // server name to show before joining
  std::optional<std::string> c{};   // channel to open after joining
  std::optional<std::string> i{};   // registration code for a newcomer
  std::optional<std::string> by{};  // display name of the link's maker
  bool operator==(const LinkPayload&) const = default;
};

inline const std::string kInviteLinkType = "org.zorv.brelk.invite_link";
inline constexpr std::size_t kMinKeyBytes = 16;

// The payload of a web join link, a deep link, a bare compact payload or a bare JSON payload; every
// failure is "bad invite link".
Result<LinkPayload> decode_invite_link_payload(std::string_view text, const LinkHosts& hosts = {});

// "https://<invite host>/brelk/join#2.…"; `v` is not read.
std::string build_web_join_link(const LinkPayload& payload, const LinkHosts& hosts = {});

// The base64url of `bytes` random bytes from the system's secure source; its failure is returned rather
// than a weaker key.
Result<std::string> random_link_code(std::size_t bytes);

// The 43-character base64url SHA-256 of the bytes.
std::string sha256_b64url(std::string_view bytes);

// The server's record of one link, as read from its state event.
struct InviteLinkState {
  std::string id{};
  std::string by{};
  std::optional<std::string> channel{};
  std::optional<std::string> short_code{};
  std::uint64_t created = 0;
  std::uint64_t expires = 0;   // 0: never
  std::uint64_t max_uses = 0;  // 0: no limit
  std::uint64_t uses = 0;
  bool revoked = false;
  bool operator==(const InviteLinkState&) const = default;
};

// None for an event without a text state key or with an empty (revoked) content.
std::optional<InviteLinkState> parse_invite_link_state(const nlohmann::json& event);

// True for exactly 8 ASCII letters and digits.
bool is_short_code(std::string_view text);

}  // namespace brelk::invite_links
