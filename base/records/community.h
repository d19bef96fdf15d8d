#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/records/record.h"

// Records of a server (a Matrix space) shown beside its channels. Emoji, stickers and sounds are also
// the stored form of the space's state events ({"list": [...]}).
namespace brelk::records {

struct SpaceRole {
  std::string id{};
  std::string name{};
  std::string color{};  // "" for none
  std::int64_t level = 0;
  bool operator==(const SpaceRole&) const = default;

  static constexpr std::string_view record_name = "SpaceRole";
  static constexpr auto fields() {
    return std::tuple{required("id", &SpaceRole::id), required("name", &SpaceRole::name),
                      required("color", &SpaceRole::color), required("level", &SpaceRole::level)};
  }
};

struct EmojiEntry {
  std::string name{};
  std::string mxc{};
  bool operator==(const EmojiEntry&) const = default;

  static constexpr std::string_view record_name = "EmojiEntry";
  static constexpr auto fields() {
    return std::tuple{required("name", &EmojiEntry::name), required("mxc", &EmojiEntry::mxc)};
  }
};

struct StickerEntry {
  std::string name{};
  std::string mxc{};
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::string mime{};
  bool operator==(const StickerEntry&) const = default;

  static constexpr std::string_view record_name = "StickerEntry";
  static constexpr auto fields() {
    return std::tuple{required("name", &StickerEntry::name), required("mxc", &StickerEntry::mxc),
                      required("w", &StickerEntry::w), required("h", &StickerEntry::h),
                      required("mime", &StickerEntry::mime)};
  }
};

struct SoundEntry {
  std::string id{};
  std::string name{};
  std::string emoji{};
  std::string mxc{};
  bool operator==(const SoundEntry&) const = default;

  static constexpr std::string_view record_name = "SoundEntry";
  static constexpr auto fields() {
    return std::tuple{required("id", &SoundEntry::id), required("name", &SoundEntry::name),
                      required("emoji", &SoundEntry::emoji), required("mxc", &SoundEntry::mxc)};
  }
};

struct AuditEntry {
  std::uint64_t ts = 0;
  std::string actor{};
  std::string action{};
  std::string target{};
  std::string detail{};
  bool operator==(const AuditEntry&) const = default;

  static constexpr std::string_view record_name = "AuditEntry";
  static constexpr auto fields() {
    return std::tuple{required("ts", &AuditEntry::ts), required("actor", &AuditEntry::actor),
                      required("action", &AuditEntry::action), required("target", &AuditEntry::target),
                      required("detail", &AuditEntry::detail)};
  }
};

struct DirectoryEntry {
  std::string room_id{};
  std::string name{};
  std::string topic{};
  std::uint64_t members = 0;
  std::optional<std::string> avatar{};
  bool joined = false;
  bool operator==(const DirectoryEntry&) const = default;

  static constexpr std::string_view record_name = "DirectoryEntry";
  static constexpr auto fields() {
    return std::tuple{
        required("room_id", &DirectoryEntry::room_id), required("name", &DirectoryEntry::name),
        required("topic", &DirectoryEntry::topic),     required("members", &DirectoryEntry::members),
        optional("avatar", &DirectoryEntry::avatar),   required("joined", &DirectoryEntry::joined)};
  }
};

// A member banned from a server, with the reason the ban gave ("" for none).
struct SpaceBan {
  std::string user_id{};
  std::string reason{};
  bool operator==(const SpaceBan&) const = default;

  static constexpr std::string_view record_name = "SpaceBan";
  static constexpr auto fields() {
    return std::tuple{required("userId", &SpaceBan::user_id), required("reason", &SpaceBan::reason)};
  }
};

// Friendship state of a direct chat's peer, one byte as stored: 0 none, 1 friend, 2 outgoing, 3 incoming.
enum class FriendState : std::uint8_t { none = 0, friend_ = 1, outgoing = 2, incoming = 3 };

// "friend", "outgoing", "incoming"; "none" for every other value.
nlohmann::json friend_state_str(FriendState state);

// Appends one {"id", "name"} object per item to `out` (which must be an array), in item order.
void id_name_objects(nlohmann::json& out, const std::vector<std::pair<std::string, std::string>>& items);

// The content of an emoji, sticker or sound state event: {"list": [...]} in the caller's order.
template <class Entry>
nlohmann::json asset_list_content(const std::vector<Entry>& entries) {
  return nlohmann::json{{"list", to_value(entries)}};
}

}  // namespace brelk::records
