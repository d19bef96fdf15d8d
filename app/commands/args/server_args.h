/*
 * Ties each server, channel, invitation and moderation command to its constants, its arguments and
 * its answer type. `row` holds the constants, and `answer` names the type given back, except for a
 * command that answers with bytes. `fields()` pairs each JSON key with a pointer to the member
 * that takes its value, so one generic reader can serve all such records; commands with a raw body
 * hold a RawRequest instead, and some take nothing. Two ArgCodec specialisations read the objects
 * that sit inside lists. ServerCommandList at the end gathers the records, and a new record
 * belongs to it only once it is named there.
 */
#pragma once

// The commands of servers and channels, invitations and moderation.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/commands/answers/server_answers.h"
#include "app/commands/command_record.h"
#include "base/records/account.h"
#include "base/records/community.h"
#include "base/records/invite_link_view.h"
#include "base/records/server_template.h"
#include "base/text/json_read.h"

namespace brelk::commands {

// The three settings are optional, so a request can carry one and say nothing of the others:
// `private` alone leaves `read_only` and `min_level` empty, which is not the same as false or 0.
struct ChannelAccessArgs {
  // A constexpr static member is implicitly inline, so this header can be included in many source
  // files and still give one `row`. The arguments are positional; the body kind and answer kind
  // that may follow the flags can be left out, as here.
  static constexpr CommandRow row{"brelk_channel_access", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string server_id;
  std::string channel_id;
  // The JSON key is `private`, a C++ keyword, so the member needs another name and fields() joins
  // the two.
  std::optional<bool> is_private;
  std::optional<bool> read_only;
  // Signed and 64 bits wide, like the levels in RoleArg and MemberRoleArgs, so a level moves
  // between them without narrowing.
  std::optional<std::int64_t> min_level;
  // Static and constexpr, so the table can be read from the type before an object exists. Each
  // member pointer carries the member's type, so a changed type needs no edit here. A member may
  // be renamed freely, but a changed key text breaks the callers that send the old one.
  static constexpr auto fields() {
    return std::tuple{
        field("serverId", &ChannelAccessArgs::server_id), field("channelId", &ChannelAccessArgs::channel_id),
        field("private", &ChannelAccessArgs::is_private), field("readOnly", &ChannelAccessArgs::read_only),
        field("minLevel", &ChannelAccessArgs::min_level)};
  }
};

// The keys are `spaceId` and `roomId`, where ChannelAccessArgs has `serverId` and `channelId`. A
// caller has to use the pair listed in the command's own fields(); the names do not carry over
// between records.
struct ChannelDeleteArgs {
  static constexpr CommandRow row{"brelk_channel_delete", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string room_id;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &ChannelDeleteArgs::space_id),
                      field("roomId", &ChannelDeleteArgs::room_id)};
  }
};

// `on` carries the wanted state and not a request to flip it, so sending the same request twice
// asks for the same result.
struct ChannelForumArgs {
  static constexpr CommandRow row{"brelk_channel_forum", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string server_id;
  std::string channel_id;
  bool on = false;
  static constexpr auto fields() {
    return std::tuple{field("serverId", &ChannelForumArgs::server_id),
                      field("channelId", &ChannelForumArgs::channel_id), field("on", &ChannelForumArgs::on)};
  }
};

struct ChannelOrderArgs {
  static constexpr CommandRow row{"brelk_channel_order", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  // The vector keeps the ids in the order they were sent, and that order is the content of the
  // request. Nothing in this record removes a repeated id.
  std::vector<std::string> ids;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &ChannelOrderArgs::space_id), field("ids", &ChannelOrderArgs::ids)};
  }
};

struct ChannelRenameArgs {
  static constexpr CommandRow row{"brelk_channel_rename", 10, Mode::task, kApp | kState};
  using answer = void;
  // The room alone identifies the channel here; no space id goes with it, unlike in
  // ChannelDeleteArgs and ChannelOrderArgs.
  std::string room_id;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ChannelRenameArgs::room_id), field("name", &ChannelRenameArgs::name)};
  }
};

// `voice` is a plain bool that starts as false, while `private` and `readOnly` are optional, so
// the command can tell a choice that was not made from one that is false.
struct CreateChannelArgs {
  static constexpr CommandRow row{"brelk_create_channel", 10, Mode::task, kApp | kState};
  using answer = std::string;  // the new channel's room id
  std::string server_id;
  std::string name;
  bool voice = false;
  std::optional<bool> is_private;
  std::optional<bool> read_only;
  static constexpr auto fields() {
    return std::tuple{field("serverId", &CreateChannelArgs::server_id),
                      field("name", &CreateChannelArgs::name), field("voice", &CreateChannelArgs::voice),
                      field("private", &CreateChannelArgs::is_private),
                      field("readOnly", &CreateChannelArgs::read_only)};
  }
};

struct CreateServerArgs {
  static constexpr CommandRow row{"brelk_create_server", 10, Mode::task, kApp | kState};
  using answer = std::string;  // the new space's room id
  std::string name;
  bool ru = false;
  // The JSON key `template` is a C++ keyword, hence the longer member name. An absent template and
  // an empty one differ: the first is an empty optional, the second a vector with no categories.
  std::optional<std::vector<records::TemplateCategory>> server_template;
  std::optional<bool> closed;
  // These are records::TemplateRole values and not the RoleArg that SpaceRolesArgs reads, so a
  // change to the RoleArg codec below does not alter how roles are read here. The list is also not
  // wrapped in ReadableElements.
  std::optional<std::vector<records::TemplateRole>> roles;
  std::optional<std::string> topic;
  static constexpr auto fields() {
    return std::tuple{field("name", &CreateServerArgs::name),
                      field("ru", &CreateServerArgs::ru),
                      field("template", &CreateServerArgs::server_template),
                      field("closed", &CreateServerArgs::closed),
                      field("roles", &CreateServerArgs::roles),
                      field("topic", &CreateServerArgs::topic)};
  }
};

struct InviteArgs {
  static constexpr CommandRow row{"brelk_invite", 10, Mode::task, kState};
  using answer = std::string;  // the invited user's id
  std::string server_id;
  // Taken as any text, with no check of its form in this record; the id in the answer tells the
  // caller which user was invited.
  std::string who;
  static constexpr auto fields() {
    return std::tuple{field("serverId", &InviteArgs::server_id), field("who", &InviteArgs::who)};
  }
};

// One room id is all there is, so the record itself does not tell a space from a channel.
struct LeaveArgs {
  static constexpr CommandRow row{"brelk_leave", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &LeaveArgs::room_id)}; }
};

struct SoundBytesArgs {
  // The answer is bytes and not JSON, which is why this record has no `answer` alias. The body
  // kind has to be written out because the answer kind is the argument after it.
  static constexpr CommandRow row{"brelk_sound_bytes", 10, Mode::task, kState, Body::json, AnswerKind::bytes};
  std::string mxc;
  static constexpr auto fields() { return std::tuple{field("mxc", &SoundBytesArgs::mxc)}; }
};

struct SpaceAvatarArgs {
  // The one row in this list with Body::raw_or_empty; the commands that add an emoji, a sound or a
  // sticker use Body::raw.
  static constexpr CommandRow row{"brelk_space_avatar", 10, Mode::task, kApp | kState, Body::raw_or_empty,
                                  AnswerKind::json};
  using answer = void;
  // There is no fields() beside it, so no keyed arguments are read: what the command needs has to
  // be taken from the request itself.
  RawRequest raw;
};

// The answer is a vector, so a space without bans can be answered with an empty list and needs no
// separate value for that case.
struct SpaceBansArgs {
  static constexpr CommandRow row{"brelk_space_bans", 10, Mode::task, kState};
  using answer = std::vector<records::SpaceBan>;
  std::string space_id;
  static constexpr auto fields() { return std::tuple{field("spaceId", &SpaceBansArgs::space_id)}; }
};

// A category as the page lists it: an `id` and a `name`, both texts.
struct CategoryArg {
  std::string id;
  std::string name;
};

// The codec is chosen by type, through members such as ReadableElements<CategoryArg>. A
// specialisation has to be declared before the first use that would instantiate the template for
// this type, so it stands above SpaceCategoriesArgs.
template <>
struct ArgCodec<CategoryArg> {
  static constexpr ArgType type = ArgType::object;
  // Looks up two keys and ignores the rest. An object with id `a` and name `Talk` gives that pair;
  // one with only the id, or with the number 7 as its id, gives an error that includes a
  // description of the value.
  static std::expected<CategoryArg, std::string> read(const ArgPlace& at, const nlohmann::json& value) {
    auto id = json_read::string_at(value, "id");
    auto name = json_read::string_at(value, "name");
    // Both results are tested before either is dereferenced below, because `*id` on an empty
    // result would be undefined behaviour.
    if (!id || !name) {
      return std::unexpected(at.error("not a category: " + describe_value(value)));
    }
    // The texts are moved and not copied; the local results are not used again.
    return CategoryArg{std::move(*id), std::move(*name)};
  }
};

// A role as the page lists it: texts `id` and `name` and a 64-bit `level`; a `color` that is no text
// is none.
struct RoleArg {
  std::string id;
  std::string name;
  std::string color;
  // Signed, so a level below zero is a valid value and cannot be used to mean that none was given.
  std::int64_t level = 0;
};

// Strict on `id`, `name` and `level`, lenient on `color`: a bad value in one of the first three
// refuses the whole role, while a bad color costs only the color.
template <>
struct ArgCodec<RoleArg> {
  static constexpr ArgType type = ArgType::object;
  // Collects the three required parts first and judges them together, so the same error text
  // covers each cause. A role with id `m`, name `Mods` and level 50 is read; the same role with
  // level 50.5 or with the text `50` as its level is refused.
  static std::expected<RoleArg, std::string> read(const ArgPlace& at, const nlohmann::json& value) {
    auto id = json_read::string_at(value, "id");
    auto name = json_read::string_at(value, "name");
    const nlohmann::json& level = json_read::at(value, "level");
    // The JSON library keeps a parsed non-negative integer as unsigned and a negative one as
    // signed, and is_number_integer() is true for both. An unsigned value can lie above the signed
    // range, and the conversion below would then change it silently. So 9223372036854775807
    // passes, 9223372036854775808 is refused, and -1 is signed already and skips the range test.
    const bool fits = level.is_number_integer() && (!level.is_number_unsigned() ||
                                                    std::in_range<std::int64_t>(level.get<std::uint64_t>()));
    if (!id || !name || !fits) {
      return std::unexpected(at.error("not a role: " + describe_value(value)));
    }
    // The conversion of `level` is reached only when `fits` is true, so it keeps the value. The
    // color is not part of the test above and cannot make the read fail here.
    return RoleArg{std::move(*id), std::move(*name), json_read::text_at(value, "color"),
                   level.get<std::int64_t>()};
  }
};

struct SpaceCategoriesArgs {
  static constexpr CommandRow row{"brelk_space_categories", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  ReadableElements<CategoryArg> list;     // elements that are no category are dropped
  // A map has one value per key, so a channel belongs to at most one category. It is read apart
  // from `list`: when a category is dropped there, entries that name its id can still stand here.
  std::map<std::string, std::string> of;  // channel room id -> category id
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &SpaceCategoriesArgs::space_id),
                      field("list", &SpaceCategoriesArgs::list), field("of", &SpaceCategoriesArgs::of)};
  }
};

// Carries the space's id and nothing about the channels in it, so a caller cannot limit through
// the arguments what the deletion covers.
struct SpaceDeleteArgs {
  static constexpr CommandRow row{"brelk_space_delete", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  static constexpr auto fields() { return std::tuple{field("spaceId", &SpaceDeleteArgs::space_id)}; }
};

// Either level can be sent alone. Both are optional because 0 is a number a level can have and so
// could not double as "not given".
struct SpacePermsArgs {
  static constexpr CommandRow row{"brelk_space_perms", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::optional<std::int64_t> invite;
  std::optional<std::int64_t> channels;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &SpacePermsArgs::space_id), field("invite", &SpacePermsArgs::invite),
                      field("channels", &SpacePermsArgs::channels)};
  }
};

// An empty text and an absent one are different values: a `topic` of no characters is a given
// topic, while a missing one leaves the optional empty. The command can thus tell a cleared text
// from one not mentioned.
struct SpaceUpdateArgs {
  static constexpr CommandRow row{"brelk_space_update", 10, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::optional<std::string> name;
  std::optional<std::string> topic;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &SpaceUpdateArgs::space_id), field("name", &SpaceUpdateArgs::name),
                      field("topic", &SpaceUpdateArgs::topic)};
  }
};

struct DiscordTemplateArgs {
  static constexpr CommandRow row{"brelk_discord_template", 19, Mode::task, kState};
  using answer = nlohmann::json;  // the template as the link service gives it
  std::string code;
  static constexpr auto fields() { return std::tuple{field("code", &DiscordTemplateArgs::code)}; }
};

// The answer is a list, so a query that finds nothing can be answered with an empty one.
struct DiscoverArgs {
  static constexpr CommandRow row{"brelk_discover", 19, Mode::task, kState};
  using answer = std::vector<records::DirectoryEntry>;
  std::string query;
  static constexpr auto fields() { return std::tuple{field("query", &DiscoverArgs::query)}; }
};

struct InviteAcceptArgs {
  static constexpr CommandRow row{"brelk_invite_accept", 19, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &InviteAcceptArgs::room_id)}; }
};

// Takes the same single argument as InviteAcceptArgs. The choice between the two lies in the
// command name alone, so no flag in the arguments can turn one into the other.
struct InviteDeclineArgs {
  static constexpr CommandRow row{"brelk_invite_decline", 19, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &InviteDeclineArgs::room_id)}; }
};

struct InviteLinkCreateArgs {
  static constexpr CommandRow row{"brelk_invite_link_create", 19, Mode::task, kState};
  using answer = std::string;  // the short link, else the web join link
  std::string server_id;
  // Counted in hours and unsigned, so a week is sent as 168 and a negative span cannot be
  // expressed.
  std::uint64_t ttl_hours = 0;
  std::uint64_t max_uses = 0;
  bool newcomer = false;
  // Empty when the request names no channel; the server is named by a plain text that has no such
  // empty state.
  std::optional<std::string> channel;
  static constexpr auto fields() {
    return std::tuple{field("serverId", &InviteLinkCreateArgs::server_id),
                      field("ttlHours", &InviteLinkCreateArgs::ttl_hours),
                      field("maxUses", &InviteLinkCreateArgs::max_uses),
                      field("newcomer", &InviteLinkCreateArgs::newcomer),
                      field("channel", &InviteLinkCreateArgs::channel)};
  }
};

// The server's id goes with the link's own `id`, so a caller has to know both to revoke a link.
struct InviteLinkRevokeArgs {
  static constexpr CommandRow row{"brelk_invite_link_revoke", 19, Mode::task, kState};
  using answer = void;
  std::string server_id;
  std::string id;
  static constexpr auto fields() {
    return std::tuple{field("serverId", &InviteLinkRevokeArgs::server_id),
                      field("id", &InviteLinkRevokeArgs::id)};
  }
};

struct InviteLinksArgs {
  static constexpr CommandRow row{"brelk_invite_links", 19, Mode::task, kState};
  using answer = std::vector<records::InviteLinkView>;
  std::string server_id;
  static constexpr auto fields() { return std::tuple{field("serverId", &InviteLinksArgs::server_id)}; }
};

// Takes no arguments and so has no fields(); whose invites are meant is not something the request
// can say.
struct InvitesArgs {
  static constexpr CommandRow row{"brelk_invites", 19, Mode::task, kState};
  using answer = std::vector<records::PendingInvite>;
};

// Joins by the id of a space and answers with nothing, where JoinLinkArgs starts from a link text
// and answers with a JoinedLink.
struct JoinCommunityArgs {
  static constexpr CommandRow row{"brelk_join_community", 19, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  static constexpr auto fields() { return std::tuple{field("spaceId", &JoinCommunityArgs::space_id)}; }
};

struct JoinLinkArgs {
  static constexpr CommandRow row{"brelk_join_link", 19, Mode::task, kApp | kState};
  using answer = JoinedLink;
  std::string link;
  static constexpr auto fields() { return std::tuple{field("link", &JoinLinkArgs::link)}; }
};

// Takes the same link text as JoinLinkArgs, but its row has neither kApp nor kState. Asking about
// a link and joining through it are separate commands, so the first can be used without the
// second.
struct LinkInfoArgs {
  static constexpr CommandRow row{"brelk_link_info", 19, Mode::task, kNone};
  using answer = LinkInfo;
  std::string link;
  static constexpr auto fields() { return std::tuple{field("link", &LinkInfoArgs::link)}; }
};

// The one row in this list with Mode::sync. Taking the link uses it up, so a second call with no
// new link in between finds none, and the optional answer covers that case.
struct TakeJoinLinkArgs {
  static constexpr CommandRow row{"brelk_take_join_link", 19, Mode::sync, kNone};
  using answer = std::optional<std::string>;  // the pending join link, taken
};

// The request has no limit or starting point, so the caller cannot choose how many entries come
// back.
struct AuditLogArgs {
  static constexpr CommandRow row{"brelk_audit_log", 20, Mode::task, kState};
  using answer = std::vector<records::AuditEntry>;
  std::string space_id;
  static constexpr auto fields() { return std::tuple{field("spaceId", &AuditLogArgs::space_id)}; }
};

struct EmojiAddArgs {
  // Body::raw goes with the RawRequest member below: the two have to agree, as this record has no
  // fields() to read JSON keys with.
  static constexpr CommandRow row{"brelk_emoji_add", 20,        Mode::task,
                                  kApp | kState,     Body::raw, AnswerKind::json};
  using answer = void;
  RawRequest raw;
};

// An emoji is picked by its `name` in the space, whereas a sound is deleted by `id` and a sticker
// by `mxc`. The three delete commands therefore keep separate records.
struct EmojiDeleteArgs {
  static constexpr CommandRow row{"brelk_emoji_delete", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &EmojiDeleteArgs::space_id), field("name", &EmojiDeleteArgs::name)};
  }
};

struct MemberBanArgs {
  static constexpr CommandRow row{"brelk_member_ban", 20, Mode::task, kApp | kState};
  using answer = std::uint64_t;  // the messages removed
  std::string space_id;
  std::string user_id;
  std::optional<std::string> reason;
  // Optional, so a request that gives no span can be told from one that sends 0.
  std::optional<std::uint32_t> purge_hours;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &MemberBanArgs::space_id), field("userId", &MemberBanArgs::user_id),
                      field("reason", &MemberBanArgs::reason),
                      field("purgeHours", &MemberBanArgs::purge_hours)};
  }
};

// The arguments of a ban without the purge span, and with no count to answer.
struct MemberKickArgs {
  static constexpr CommandRow row{"brelk_member_kick", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string user_id;
  std::optional<std::string> reason;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &MemberKickArgs::space_id), field("userId", &MemberKickArgs::user_id),
                      field("reason", &MemberKickArgs::reason)};
  }
};

struct MemberRoleArgs {
  static constexpr CommandRow row{"brelk_member_role", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string user_id;
  // A number and not the id of a role, so two roles with the same level cannot be told apart by
  // this request.
  std::int64_t level = 0;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &MemberRoleArgs::space_id), field("userId", &MemberRoleArgs::user_id),
                      field("level", &MemberRoleArgs::level)};
  }
};

struct MemberTimeoutArgs {
  static constexpr CommandRow row{"brelk_member_timeout", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string user_id;
  // A length and not an end time: two hours are sent as 120.
  std::uint64_t minutes = 0;
  std::optional<std::string> reason;
  static constexpr auto fields() {
    return std::tuple{
        field("spaceId", &MemberTimeoutArgs::space_id), field("userId", &MemberTimeoutArgs::user_id),
        field("minutes", &MemberTimeoutArgs::minutes), field("reason", &MemberTimeoutArgs::reason)};
  }
};

struct MemberUnbanArgs {
  static constexpr CommandRow row{"brelk_member_unban", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string user_id;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &MemberUnbanArgs::space_id),
                      field("userId", &MemberUnbanArgs::user_id)};
  }
};

// Ending a timeout has its own command, so `minutes` in MemberTimeoutArgs needs no special value
// for it.
struct MemberUntimeoutArgs {
  static constexpr CommandRow row{"brelk_member_untimeout", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string user_id;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &MemberUntimeoutArgs::space_id),
                      field("userId", &MemberUntimeoutArgs::user_id)};
  }
};

struct ServerModeArgs {
  static constexpr CommandRow row{"brelk_server_mode", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  // Plain text in this record, so a word the command does not know is not stopped by the type of
  // the member.
  std::string mode;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &ServerModeArgs::space_id), field("mode", &ServerModeArgs::mode)};
  }
};

struct SoundAddArgs {
  static constexpr CommandRow row{"brelk_sound_add", 20,        Mode::task,
                                  kApp | kState,     Body::raw, AnswerKind::json};
  using answer = void;
  RawRequest raw;
};

struct SoundDeleteArgs {
  static constexpr CommandRow row{"brelk_sound_delete", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string id;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &SoundDeleteArgs::space_id), field("id", &SoundDeleteArgs::id)};
  }
};

// Names the sound only; neither a room nor a space goes with it, so the command has to find the
// place to send it to by other means.
struct SoundSendArgs {
  static constexpr CommandRow row{"brelk_sound_send", 20, Mode::task, kState};
  using answer = void;
  std::string id;
  static constexpr auto fields() { return std::tuple{field("id", &SoundSendArgs::id)}; }
};

struct SpaceRolesArgs {
  static constexpr CommandRow row{"brelk_space_roles", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  // The whole element is skipped, not just its bad part: of three roles whose second has level
  // 50.5, the first and the third are left.
  ReadableElements<RoleArg> list;  // elements that are no role are skipped
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &SpaceRolesArgs::space_id), field("list", &SpaceRolesArgs::list)};
  }
};

struct SpaceThresholdsArgs {
  static constexpr CommandRow row{"brelk_space_thresholds", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  // An open map, unlike the two fixed members of SpacePermsArgs, so a further permission key needs
  // no new member here and an unknown one does not fail the request.
  std::map<std::string, std::int64_t> thresholds;  // permission key to level; other keys are ignored
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &SpaceThresholdsArgs::space_id),
                      field("thresholds", &SpaceThresholdsArgs::thresholds)};
  }
};

struct StickerAddArgs {
  static constexpr CommandRow row{"brelk_sticker_add", 20,        Mode::task,
                                  kApp | kState,       Body::raw, AnswerKind::json};
  using answer = void;
  RawRequest raw;
};

struct StickerDeleteArgs {
  static constexpr CommandRow row{"brelk_sticker_delete", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string space_id;
  std::string mxc;
  static constexpr auto fields() {
    return std::tuple{field("spaceId", &StickerDeleteArgs::space_id), field("mxc", &StickerDeleteArgs::mxc)};
  }
};

struct StickerSendArgs {
  static constexpr CommandRow row{"brelk_sticker_send", 20, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  std::string name;
  std::string mxc;
  // The keys for the two sizes are `w` and `h`, shorter than the member names; both are unsigned,
  // so a negative size cannot be held.
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::string mime;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &StickerSendArgs::room_id), field("name", &StickerSendArgs::name),
                      field("mxc", &StickerSendArgs::mxc),        field("w", &StickerSendArgs::width),
                      field("h", &StickerSendArgs::height),       field("mime", &StickerSendArgs::mime)};
  }
};

using ServerCommandList =
    CommandList<ChannelAccessArgs, ChannelDeleteArgs, ChannelForumArgs, ChannelOrderArgs, ChannelRenameArgs,
                CreateChannelArgs, CreateServerArgs, InviteArgs, LeaveArgs, SoundBytesArgs, SpaceAvatarArgs,
                SpaceBansArgs, SpaceCategoriesArgs, SpaceDeleteArgs, SpacePermsArgs, SpaceUpdateArgs,
                DiscordTemplateArgs, DiscoverArgs, InviteAcceptArgs, InviteDeclineArgs, InviteLinkCreateArgs,
                InviteLinkRevokeArgs, InviteLinksArgs, InvitesArgs, JoinCommunityArgs, JoinLinkArgs,
                LinkInfoArgs, TakeJoinLinkArgs, AuditLogArgs, EmojiAddArgs, EmojiDeleteArgs, MemberBanArgs,
                MemberKickArgs, MemberRoleArgs, MemberTimeoutArgs, MemberUnbanArgs, MemberUntimeoutArgs,
                ServerModeArgs, SoundAddArgs, SoundDeleteArgs, SoundSendArgs, SpaceRolesArgs,
                SpaceThresholdsArgs, StickerAddArgs, StickerDeleteArgs, StickerSendArgs>;

}  // namespace brelk::commands
