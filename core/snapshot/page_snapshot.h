#pragma once

// The snapshot as the page receives it (`brelk://update`, the answer of `brelk_snapshot`), declared once:
// the page's types are exported from these records, and what the builders write, with hand-made text
// writers and JSON trees for speed, is held to them by the tests (`records::shape_problems<page::Snapshot>`).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/records/account.h"
#include "base/records/connection.h"
#include "base/records/notify_rules.h"
#include "base/records/record.h"
#include "core/snapshot/page_messages.h"
#include "core/snapshot/page_people.h"
#include "core/snapshot/page_servers.h"
#include "core/snapshot/page_voice.h"

namespace brelk::snapshot::page {

enum class DefaultLevel { all, mentions };

}  // namespace brelk::snapshot::page

namespace brelk::records {

template <>
struct EnumNames<snapshot::page::DefaultLevel> {
  static constexpr std::array<std::string_view, 2> names{"all", "mentions"};
};

}  // namespace brelk::records

namespace brelk::snapshot::page {

using records::defaulted;
using records::omit_when_default;
using records::optional;
using records::required;

// A room's or server's own notification rule: only the keys that carry something.
struct NotifyRuleView {
  std::optional<records::Level> level{};
  bool suppress_everyone = false;
  std::int64_t muted_until = 0;  // -1: until unmuted

  static constexpr std::string_view record_name = "NotifyRuleView";
  static constexpr auto fields() {
    using N = NotifyRuleView;
    return std::tuple{omit_when_default(optional("level", &N::level)),
                      omit_when_default(defaulted("suppressEveryone", &N::suppress_everyone)),
                      omit_when_default(defaulted("mutedUntil", &N::muted_until))};
  }
};

struct NotifyView {
  std::map<std::string, NotifyRuleView> rules{};
  DefaultLevel default_level = DefaultLevel::all;

  static constexpr std::string_view record_name = "NotifyView";
  static constexpr auto fields() {
    return std::tuple{required("rules", &NotifyView::rules), required("default", &NotifyView::default_level)};
  }
};

// A device of the account that signed in since the user last looked.
struct NewDevice {
  std::string id{};
  std::string name{};

  static constexpr std::string_view record_name = "NewDevice";
  static constexpr auto fields() {
    return std::tuple{required("id", &NewDevice::id), required("name", &NewDevice::name)};
  }
};

struct Snapshot {
  std::vector<std::string> archived{};  // rooms tagged low priority
  std::optional<CallView> call{};
  std::map<std::string, std::vector<ChannelView>> channels{};  // by server id, "other" and "dm"
  std::map<std::string, std::uint64_t> cleared{};  // room id -> the time its history was cleared up to
  records::SyncStatus conn{};
  std::vector<DmView> dms{};  // newest first
  bool dnd = false;
  std::vector<std::string> favs{};  // favourite rooms, in their chosen order
  FriendsView friends{};
  std::vector<GroupView> groups{};  // newest first
  std::vector<records::PendingInvite> invites{};
  std::string me{};
  std::map<std::string, std::vector<MessageView>> messages{};  // by room id, oldest first
  std::vector<NewDevice> new_devices{};
  NotifyView notify{};
  std::map<std::string, std::vector<std::string>> pins{};  // room id -> pinned event ids
  bool presence_known = false;                             // the home server reports presence
  std::string recovery{};                                  // enabled, disabled, incomplete or unknown
  std::uint64_t rev = 0;                                   // grows with every record built
  bool self_deafened = false;
  bool self_muted = false;
  std::vector<ServerView> servers{};
  std::string status{};                                      // the user's own presence choice
  std::map<std::string, std::vector<std::string>> typing{};  // room id -> who is typing
  std::map<std::string, std::string> unread_from{};          // room id -> the event marked unread from
  std::map<std::string, UserView> users{};
  std::optional<VoiceView> voice{};

  static constexpr std::string_view record_name = "Snapshot";
  static constexpr auto fields() {
    using S = Snapshot;
    return std::tuple{required("archived", &S::archived),
                      optional("call", &S::call),
                      required("channels", &S::channels),
                      omit_when_default(defaulted("cleared", &S::cleared)),
                      required("conn", &S::conn),
                      required("dms", &S::dms),
                      required("dnd", &S::dnd),
                      required("favs", &S::favs),
                      required("friends", &S::friends),
                      required("groups", &S::groups),
                      required("invites", &S::invites),
                      required("me", &S::me),
                      required("messages", &S::messages),
                      required("newDevices", &S::new_devices),
                      required("notify", &S::notify),
                      required("pins", &S::pins),
                      required("presenceKnown", &S::presence_known),
                      required("recovery", &S::recovery),
                      required("rev", &S::rev),
                      required("selfDeafened", &S::self_deafened),
                      required("selfMuted", &S::self_muted),
                      required("servers", &S::servers),
                      required("status", &S::status),
                      required("typing", &S::typing),
                      required("unreadFrom", &S::unread_from),
                      required("users", &S::users),
                      optional("voice", &S::voice)};
  }
};

// What one `brelk://update` may carry: any of the snapshot's keys, each replacing the page's copy of it.
struct SnapshotUpdate {
  static constexpr std::string_view alias_name = "SnapshotUpdate";
  using partial_of = Snapshot;
};

}  // namespace brelk::snapshot::page
