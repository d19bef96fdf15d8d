#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/records/record.h"

// Records of the account screens, the device list, device verification, invitations and room rights.
namespace brelk::records {

enum class EmailPurpose { register_, password_reset, add_to_account };
template <>
struct EnumNames<EmailPurpose> {
  static constexpr std::array<std::string_view, 3> names{"register", "password_reset", "add_to_account"};
};

// An e-mail confirmation in progress: written as the result of brelk_email_request and read back,
// unchanged, from later commands (every key required).
struct EmailSession {
  EmailPurpose purpose = EmailPurpose::register_;
  std::string email{};
  std::string client_secret{};
  std::string sid{};
  std::uint32_t send_attempt = 0;
  bool operator==(const EmailSession&) const = default;

  static constexpr std::string_view record_name = "EmailSession";
  static constexpr auto fields() {
    return std::tuple{required("purpose", &EmailSession::purpose), required("email", &EmailSession::email),
                      required("client_secret", &EmailSession::client_secret),
                      required("sid", &EmailSession::sid),
                      required("send_attempt", &EmailSession::send_attempt)};
  }
};

// What every way into a session answers: the signed-in user and the state of key recovery.
struct SessionStart {
  std::string user_id{};
  std::string recovery{};  // unknown, enabled, disabled or incomplete

  static constexpr std::string_view record_name = "SessionStart";
  static constexpr auto fields() {
    return std::tuple{required("userId", &SessionStart::user_id),
                      required("recovery", &SessionStart::recovery)};
  }
};

struct RegistrationInfo {
  bool enabled = false;
  bool needs_invite = false;
  bool email = false;
  bool needs_email = false;
  std::vector<std::vector<std::string>> flows{};

  static constexpr std::string_view record_name = "RegistrationInfo";
  static constexpr auto fields() {
    return std::tuple{required("enabled", &RegistrationInfo::enabled),
                      required("needs_invite", &RegistrationInfo::needs_invite),
                      required("email", &RegistrationInfo::email),
                      required("needs_email", &RegistrationInfo::needs_email),
                      required("flows", &RegistrationInfo::flows)};
  }
};

// One place the account is signed in, as the devices page shows it.
struct SessionDevice {
  std::string device_id{};
  std::optional<std::string> name{};
  std::optional<std::uint64_t> last_seen_ms{};
  std::optional<std::string> last_seen_ip{};
  bool current = false;
  bool verified = false;  // never true without `e2ee`
  bool e2ee = false;      // the device published encryption keys this device knows

  static constexpr std::string_view record_name = "SessionDevice";
  static constexpr auto fields() {
    using S = SessionDevice;
    return std::tuple{required("device_id", &S::device_id),
                      optional("name", &S::name),
                      optional("last_seen_ms", &S::last_seen_ms),
                      optional("last_seen_ip", &S::last_seen_ip),
                      required("current", &S::current),
                      required("verified", &S::verified),
                      required("e2ee", &S::e2ee)};
  }
};

// The seven extra profile fields every user carries, as the page sees them: each a text, empty when unset
// or invalid.
struct ProfileExtra {
  std::string about{};       // at most 1500 characters
  std::string status{};      // at most 60 characters
  std::string banner{};      // mxc URI
  std::string accent{};      // "#rrggbb"
  std::string name_color{};  // "#rrggbb"
  std::string join_sound{};  // mxc URI
  std::string name_style{};  // "grad|shine:#rrggbb:#rrggbb"

  static constexpr std::string_view record_name = "ProfileExtra";
  static constexpr auto fields() {
    using P = ProfileExtra;
    return std::tuple{required("about", &P::about),          required("status", &P::status),
                      required("banner", &P::banner),        required("accent", &P::accent),
                      required("nameColor", &P::name_color), required("joinSound", &P::join_sound),
                      required("nameStyle", &P::name_style)};
  }
};

// One device verification, the payload of brelk://verify.
struct VerificationFlow {
  std::string flow_id{};
  std::string user_id{};
  std::optional<std::string> device_id{};
  std::optional<std::string> device_name{};
  std::string state{};  // incoming, emoji, confirmed, done, cancelled, or a waiting step
  std::vector<std::pair<std::string, std::string>> emojis{};  // symbol and description
  std::optional<std::array<std::uint16_t, 3>> decimals{};
  bool we_started = false;
  std::optional<std::string> reason{};

  static constexpr std::string_view record_name = "VerificationFlow";
  static constexpr auto fields() {
    using V = VerificationFlow;
    return std::tuple{required("flow_id", &V::flow_id),     required("user_id", &V::user_id),
                      optional("device_id", &V::device_id), optional("device_name", &V::device_name),
                      required("state", &V::state),         required("emojis", &V::emojis),
                      optional("decimals", &V::decimals),   required("we_started", &V::we_started),
                      optional("reason", &V::reason)};
  }
};

struct PendingInvite {
  std::string room_id{};
  std::string name{};
  std::optional<std::string> inviter{};
  std::optional<std::string> inviter_name{};
  bool is_space = false;
  bool is_direct = false;

  static constexpr std::string_view record_name = "PendingInvite";
  static constexpr auto fields() {
    using P = PendingInvite;
    return std::tuple{required("room_id", &P::room_id),   required("name", &P::name),
                      optional("inviter", &P::inviter),   optional("inviter_name", &P::inviter_name),
                      required("is_space", &P::is_space), required("is_direct", &P::is_direct)};
  }
};

// What the message menu may offer in a room.
struct RoomPerms {
  bool pin = false;           // send m.room.pinned_events
  bool redact = false;        // redact other users' events
  bool room_mention = false;  // notify the whole room
  bool operator==(const RoomPerms&) const = default;

  static constexpr std::string_view record_name = "RoomPerms";
  static constexpr auto fields() {
    return std::tuple{required("pin", &RoomPerms::pin), required("redact", &RoomPerms::redact),
                      required("room_mention", &RoomPerms::room_mention)};
  }
};

}  // namespace brelk::records
