/*
 * Describes servers and channels for the page as plain structs with no logic beyond a field table.
 * In each record struct, fields() pairs key names with pointers to members, so generic record code
 * can handle it without knowing its type. ServerView is the root for a server and nests the
 * smaller records, while ChannelView stands apart and names its category by id. A key under
 * omit_when_default is left out while its member holds the default, so a reader must take a
 * missing key as that default.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/records/community.h"
#include "base/records/notify_rules.h"
#include "base/records/record.h"
#include "core/snapshot/page_common.h"

// The page's snapshot: its servers (`servers`) and their channel lists (`channels`).
namespace brelk::snapshot::page {

// EnumNames below lists the names in this order, so a new enumerator needs its name at the same
// position.
enum class ChannelKind { text, voice };
// ServerView holds this as an optional, because a plain default would read as community, the
// enumerator with value 0.
enum class ServerMode { community, open, closed };

}  // namespace brelk::snapshot::page

namespace brelk::records {

// A specialization must be declared in a namespace enclosing its primary template, and before the
// first use that needs it. That is why the page namespace closes above and opens again below.
template <>
struct EnumNames<snapshot::page::ChannelKind> {
  static constexpr std::string_view type_name = "ChannelKind";
  static constexpr std::array<std::string_view, 2> names{"text", "voice"};
};

template <>
struct EnumNames<snapshot::page::ServerMode> {
  static constexpr std::string_view type_name = "ServerMode";
  static constexpr std::array<std::string_view, 3> names{"community", "open", "closed"};
};

}  // namespace brelk::records

namespace brelk::snapshot::page {

using records::defaulted;
using records::omit_when_default;
using records::optional;
using records::required;

// A channel of a server or of the other rooms; the one channel of a call in a direct chat or group (under
// "dm") has only its id, kind, name, call and marks.
struct ChannelView {
  bool can_send = false;
  // Left untouched, the variant holds its first alternative, an empty string, and the key is left
  // out.
  ShownText category{};  // a category's name, or the default group of its kind
  std::string category_id{};
  bool forum = false;  // text channels
  // For room id !a:b this is voice:!a:b, so code that needs the room must cut off the prefix
  // first.
  std::string id{};    // a voice channel's is "voice:" and the room id
  ChannelKind kind = ChannelKind::text;
  std::uint64_t limit = 0;  // voice channels: the most members, 0 for no limit
  std::uint64_t mentions = 0;
  std::int64_t min_level = 0;
  bool muted = false;
  // Signed to hold -1. An unmuted channel keeps false and 0 and writes neither key; one muted
  // without end writes muted as true and mutedUntil as -1.
  std::int64_t muted_until = 0;  // -1: until unmuted
  std::string name{};
  records::Level notify_level = records::Level::all;
  bool is_private = false;
  bool read_only = false;
  std::string status{};  // voice channels
  bool unread = false;
  std::uint64_t unread_count = 0;
  // Each list has its own key: with people in voice and the other three empty, only voice is
  // written.
  std::vector<std::string> voice{}, voice_cams{}, voice_live{}, voice_muted{};  // who is in the call

  static constexpr std::string_view record_name = "ChannelView";
  // A member without an entry here still compiles but is never written. Entries are sorted by key,
  // not by member: is_private goes under private, a C++ keyword, between notifyLevel and readOnly.
  static constexpr auto fields() {
    using C = ChannelView;
    return std::tuple{omit_when_default(defaulted("canSend", &C::can_send)),
                      omit_when_default(defaulted("category", &C::category)),
                      omit_when_default(defaulted("categoryId", &C::category_id)),
                      omit_when_default(defaulted("forum", &C::forum)),
                      required("id", &C::id),
                      required("kind", &C::kind),
                      omit_when_default(defaulted("limit", &C::limit)),
                      omit_when_default(defaulted("mentions", &C::mentions)),
                      omit_when_default(defaulted("minLevel", &C::min_level)),
                      omit_when_default(defaulted("muted", &C::muted)),
                      omit_when_default(defaulted("mutedUntil", &C::muted_until)),
                      required("name", &C::name),
                      omit_when_default(defaulted("notifyLevel", &C::notify_level)),
                      omit_when_default(defaulted("private", &C::is_private)),
                      omit_when_default(defaulted("readOnly", &C::read_only)),
                      omit_when_default(defaulted("status", &C::status)),
                      omit_when_default(defaulted("unread", &C::unread)),
                      omit_when_default(defaulted("unreadCount", &C::unread_count)),
                      omit_when_default(defaulted("voice", &C::voice)),
                      omit_when_default(defaulted("voiceCams", &C::voice_cams)),
                      omit_when_default(defaulted("voiceLive", &C::voice_live)),
                      omit_when_default(defaulted("voiceMuted", &C::voice_muted))};
  }
};

// A channel refers to one of these through its category_id. Both keys are required, so an empty
// name is still written.
struct ServerCategory {
  std::string id{};
  std::string name{};

  static constexpr std::string_view record_name = "ServerCategory";
  static constexpr auto fields() {
    return std::tuple{required("id", &ServerCategory::id), required("name", &ServerCategory::name)};
  }
};

// The levels the server's own actions need.
struct ServerLevels {
  // Zero is a real level, so all eleven keys are required and a 0 is written. Levels that do not
  // apply are expressed by an empty ServerView::levels, not by zeros here.
  std::int64_t invite = 0, kick = 0, ban = 0, redact = 0, state = 0, channels = 0, name = 0, topic = 0,
               avatar = 0, power = 0, links = 0;

  static constexpr std::string_view record_name = "ServerLevels";
  static constexpr auto fields() {
    using L = ServerLevels;
    return std::tuple{
        required("invite", &L::invite), required("kick", &L::kick),   required("ban", &L::ban),
        required("redact", &L::redact), required("state", &L::state), required("channels", &L::channels),
        required("name", &L::name),     required("topic", &L::topic), required("avatar", &L::avatar),
        required("power", &L::power),   required("links", &L::links)};
  }
};

// The levels members need for the moderation actions.
struct ServerThresholds {
  // Six names also occur in ServerLevels, but these are separate values under a separate key, and
  // a change to one struct does not reach the other.
  std::int64_t invite = 0, kick = 0, ban = 0, redact = 0, power = 0, channels = 0, pin = 0, mention = 0,
               voice = 0;

  static constexpr std::string_view record_name = "ServerThresholds";
  static constexpr auto fields() {
    using T = ServerThresholds;
    return std::tuple{
        required("invite", &T::invite), required("kick", &T::kick),       required("ban", &T::ban),
        required("redact", &T::redact), required("power", &T::power),     required("channels", &T::channels),
        required("pin", &T::pin),       required("mention", &T::mention), required("voice", &T::voice)};
  }
};

// The user's own time-out in the server.
struct OwnTimeout {
  // Having no time-out is expressed by an empty ServerView::my_timeout; once the record exists,
  // both keys are written, even for an empty reason.
  std::uint64_t until = 0;
  std::string reason{};

  static constexpr std::string_view record_name = "OwnTimeout";
  static constexpr auto fields() {
    return std::tuple{required("until", &OwnTimeout::until), required("reason", &OwnTimeout::reason)};
  }
};

// A server's sticker or emoji, with the picture's data URL once it is cached.
struct ServerSticker {
  std::string name{};
  std::string mxc{};
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::string mime{};
  // While this is empty its key is missing, yet the other five keys are still written, so the
  // sticker can be listed before its picture is there.
  std::string url{};

  static constexpr std::string_view record_name = "ServerSticker";
  static constexpr auto fields() {
    using S = ServerSticker;
    return std::tuple{required("name", &S::name), required("mxc", &S::mxc),
                      required("w", &S::w),       required("h", &S::h),
                      required("mime", &S::mime), omit_when_default(defaulted("url", &S::url))};
  }
};

struct ServerEmoji {
  std::string name{};
  std::string mxc{};
  std::string url{};

  static constexpr std::string_view record_name = "ServerEmoji";
  static constexpr auto fields() {
    return std::tuple{required("name", &ServerEmoji::name), required("mxc", &ServerEmoji::mxc),
                      omit_when_default(defaulted("url", &ServerEmoji::url))};
  }
};

// A server (a space), or the pseudo server "other" of the rooms no server lists, which has only its id,
// name, label, hue, counts and marks. The community keys come with a space the store knows.
struct ServerView {
  std::string avatar{};  // data URL
  std::string avatar_mxc{};
  std::vector<ServerCategory> categories{};
  std::vector<std::string> creators{};
  std::vector<records::SpaceRole> custom_roles{};
  std::string desc{};
  std::vector<ServerEmoji> emoji{};
  std::uint32_t hue = 0;
  std::string id{};
  std::optional<ServerLevels> levels{};
  std::vector<std::string> member_ids{};
  // Kept apart from member_ids, so a count can stand without the list: 250 with no ids writes
  // members as 250 and no memberIds.
  std::uint64_t members = 0;
  std::uint64_t mentions = 0;
  std::optional<ServerMode> mode{};
  bool muted = false;
  std::int64_t muted_until = 0;  // -1: until unmuted
  // An optional holding 0 is a known level and is written; an empty one leaves the key out.
  std::optional<std::int64_t> my_level{};
  std::optional<OwnTimeout> my_timeout{};
  ShownText name{};
  records::Level notify_level = records::Level::all;
  std::uint64_t online = 0;
  // Members at 100 and 50 get entries and one at 0 gets none, so a failed lookup means no level
  // above 0. The map keeps user ids sorted, which gives equal content the same order.
  std::map<std::string, std::int64_t> roles{};  // members above level 0
  std::string short_label{};
  std::vector<records::SoundEntry> sounds{};
  std::vector<ServerSticker> stickers{};
  bool suppress_everyone = false;
  std::optional<ServerThresholds> thresholds{};
  // Holds end times only; the reason is kept just for the user's own time-out, in my_timeout.
  std::map<std::string, std::uint64_t> timeouts{};  // running time-outs: user id -> until
  bool unread = false;

  static constexpr std::string_view record_name = "ServerView";
  // Six keys are required (hue, id, members, name, online and short), so even the pseudo server
  // writes them. The member for short is short_label because short is a C++ keyword.
  static constexpr auto fields() {
    using S = ServerView;
    return std::tuple{omit_when_default(defaulted("avatar", &S::avatar)),
                      omit_when_default(defaulted("avatarMxc", &S::avatar_mxc)),
                      omit_when_default(defaulted("categories", &S::categories)),
                      omit_when_default(defaulted("creators", &S::creators)),
                      omit_when_default(defaulted("customRoles", &S::custom_roles)),
                      omit_when_default(defaulted("desc", &S::desc)),
                      omit_when_default(defaulted("emoji", &S::emoji)),
                      required("hue", &S::hue),
                      required("id", &S::id),
                      omit_when_default(optional("levels", &S::levels)),
                      omit_when_default(defaulted("memberIds", &S::member_ids)),
                      required("members", &S::members),
                      omit_when_default(defaulted("mentions", &S::mentions)),
                      omit_when_default(optional("mode", &S::mode)),
                      omit_when_default(defaulted("muted", &S::muted)),
                      omit_when_default(defaulted("mutedUntil", &S::muted_until)),
                      omit_when_default(optional("myLevel", &S::my_level)),
                      omit_when_default(optional("myTimeout", &S::my_timeout)),
                      required("name", &S::name),
                      omit_when_default(defaulted("notifyLevel", &S::notify_level)),
                      required("online", &S::online),
                      omit_when_default(defaulted("roles", &S::roles)),
                      required("short", &S::short_label),
                      omit_when_default(defaulted("sounds", &S::sounds)),
                      omit_when_default(defaulted("stickers", &S::stickers)),
                      omit_when_default(defaulted("suppressEveryone", &S::suppress_everyone)),
                      omit_when_default(optional("thresholds", &S::thresholds)),
                      omit_when_default(defaulted("timeouts", &S::timeouts)),
                      omit_when_default(defaulted("unread", &S::unread))};
  }
};

}  // namespace brelk::snapshot::page
