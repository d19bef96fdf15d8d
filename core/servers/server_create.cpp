/*
 * Builds a server from a template in an order where each step relies on the ones before. The space
 * is created first and awaited in the local store, then come roles and topic, then the channels
 * one by one. The loop over channels gathers the category map, the order and a list of follow-ups,
 * which are used once it has ended. Topics, voice limits and first posts wait until the new rooms
 * have had time to reach the local store, and closing the server comes last.
 */
#include "core/servers/server_create.h"

#include <algorithm>
#include <map>

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/community_records.h"
#include "core/rooms/server_state.h"
#include "core/servers/channel_create.h"
#include "core/servers/level_sync.h"
#include "core/servers/roles.h"
#include "core/servers/structure.h"
#include "platform/matrix/encryption.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::servers";
constexpr std::size_t kChannelsPerCategory = 100;
constexpr std::size_t kOrderedFrom = 3;
constexpr std::size_t kTopicLength = 300;
constexpr std::uint32_t kLargestVoiceLimit = 99;
const std::string kVoiceLimitType = "org.zorv.brelk.voice_limit";
const std::string kPinnedType = "m.room.pinned_events";
const std::string kMessageType = "m.room.message";

// A made room paired with a copy of its template channel, kept for the work that has to wait until
// the room is known locally.
struct FollowUp {
  std::string room_id;
  records::TemplateChannel channel;
};

std::string trimmed(std::string_view text) {
  return std::string(text::trim_white_space(text));
}

rt::Task<Result<void>> set_voice_limit(const ServerEnv& env, std::string room_id, std::uint32_t limit) {
  // A larger limit is cut rather than refused: 120 is stored as 99.
  json content = {{"limit", std::min(limit, kLargestVoiceLimit)}};
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, std::move(room_id), kVoiceLimitType,
                                               kNoKey, std::move(content));
}

rt::Task<Result<void>> pin_event(const ServerEnv& env, std::string room_id, std::string event_id) {
  auto current = co_await rooms::fetch_state_json(*env.client, room_id, kPinnedType, kNoKey);
  // Stopping here matters because the write below replaces the whole list; going on without the
  // current one would lose the earlier pins.
  if (!current) {
    co_return fail(current.error());
  }
  json pinned = *current ? json_read::array_at(rooms::content_of_answer(**current), "pinned") : json::array();
  // An event already in the list is not added twice, though the list is still written.
  if (std::ranges::find(pinned, json(event_id)) == pinned.end()) {
    pinned.push_back(event_id);
  }
  json content = {{"pinned", std::move(pinned)}};
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, std::move(room_id), kPinnedType,
                                               kNoKey, std::move(content));
}

rt::Task<void> first_post(const ServerEnv& env, const FollowUp& item) {
  const std::string text = trimmed(item.channel.first_post);
  // Starts as a failure, so a room that is not known skips the send and reaches the same log line
  // as a failed one.
  Result<std::string> sent = fail("unknown room " + item.room_id);
  if (room_known(*env.client, item.room_id)) {
    json content = {{"msgtype", "m.text"}, {"body", text}};
    std::optional<std::string> transaction;
    sent = co_await matrix::send_room_event(env.client, item.room_id, kMessageType, std::move(content),
                                            std::move(transaction));
    if (!sent) {
      sent = fail(sent.error().context("send"));
    }
  }
  if (!sent) {
    LOG_WARN("template first post {}: {}", item.channel.name, sent.error().chain_text());
    co_return;
  }
  // Pinning needs the event id that the send returned, so it can only follow a successful post.
  // Its own failure is dropped and the post stays.
  if (item.channel.pin) {
    (void)co_await pin_event(env, item.room_id, *sent);
  }
}

rt::Task<void> follow_up(const ServerEnv& env, const FollowUp& item) {
  const std::string topic = trimmed(item.channel.topic);
  if (!topic.empty() && room_known(*env.client, item.room_id)) {
    // The cut counts Unicode scalars, not bytes, so it does not split a multi-byte character.
    json content = {{"topic", text::first_scalars(topic, kTopicLength)}};
    (void)co_await rooms::put_state_retrying(*env.client, env.clock, item.room_id, kRoomTopic, kNoKey,
                                             std::move(content));
  }
  // Voice channels end here: a first post in their template is not sent. A limit, in turn, has no
  // effect on a text channel, and 0 means none was asked for.
  if (item.channel.voice) {
    if (item.channel.limit != 0) {
      (void)co_await set_voice_limit(env, item.room_id, item.channel.limit);
    }
    co_return;
  }
  if (!trimmed(item.channel.first_post).empty()) {
    co_await first_post(env, item);
  }
}

rt::Task<bool> all_known(const ServerEnv& env, const std::vector<FollowUp>& items) {
  // 40 checks with 250 ms after each failed one give the rooms about 10 seconds altogether. An
  // empty list is known at once.
  for (int check = 0; check < kFollowUpChecks; ++check) {
    if (std::ranges::all_of(items,
                            [&](const FollowUp& item) { return room_known(*env.client, item.room_id); })) {
      co_return true;
    }
    co_await env.clock.sleep_for(kFollowUpStep);
  }
  co_return false;
}

}  // namespace

ServerTemplate default_template(bool ru) {
  // The category has no name, so no category record is written for it and both channels sit
  // directly in the space.
  records::TemplateCategory category;
  category.channels.push_back({.name = ru ? "общий" : "general"});
  category.channels.push_back({.name = ru ? "Голосовой" : "Voice", .voice = true});
  return ServerTemplate{.categories = {std::move(category)}};
}

ServerTemplate choose_template(bool ru, std::vector<records::TemplateCategory> categories,
                               std::vector<records::TemplateRole> roles, std::string topic, bool closed) {
  // One category with a channel is enough to keep the whole template, empty categories included.
  // With none, the roles, topic and closed flag are dropped too.
  if (std::ranges::none_of(categories, [](const auto& category) { return !category.channels.empty(); })) {
    return default_template(ru);
  }
  return ServerTemplate{.categories = std::move(categories),
                        .roles = std::move(roles),
                        .topic = std::move(topic),
                        .closed = closed};
}

// Invite starts at 0, so ordinary members can invite; a closed template raises it at the end of
// create_server_space. Editing the levels takes 50, while encryption, tombstone, server ACL and
// history visibility take 100. The knock rule lets outsiders ask to join.
json space_create_body(const std::string& name) {
  return json{
      {"name", name},
      {"creation_content", {{"type", "m.space"}}},
      {"power_level_content_override",
       {{"invite", 0},
        {"events",
         {{"org.zorv.brelk.invite_link", 0},
          {"m.room.power_levels", 50},
          {"m.room.encryption", 100},
          {"m.room.tombstone", 100},
          {"m.room.server_acl", 100},
          {"m.room.history_visibility", 100}}}}},
      {"initial_state",
       json::array(
           {{{"type", "m.room.join_rules"}, {"state_key", ""}, {"content", {{"join_rule", "knock"}}}}})}};
}

rt::Task<Result<std::string>> create_server_space(ServerEnv env, std::string name, ServerTemplate server) {
  json body = space_create_body(name);
  auto created = co_await env.client->create_room(std::move(body));
  if (!created) {
    co_return fail(created.error().context("create space"));
  }
  const std::string space_id = *created;
  // The new space must be in the local store before its channels can be made.
  (void)co_await wait_until_known(env, space_id, kFollowUpChecks, kFollowUpStep);

  if (auto roles = rooms::template_roles(server.roles); !roles.empty()) {
    if (auto set = co_await set_space_roles(env, space_id, std::move(roles)); !set) {
      LOG_WARN("template roles: {}", set.error().chain_text());
    }
  }
  if (const std::string topic = trimmed(server.topic); !topic.empty()) {
    // An empty optional leaves the name alone, as the space already got it when it was created.
    std::optional<std::string> no_name;
    std::optional<std::string> new_topic = topic;
    (void)co_await update_space_profile(env, space_id, std::move(no_name), std::move(new_topic));
  }
  std::vector<rooms::CategoryRecord> categories;
  // Maps room id to category id. Channels of unnamed categories are left out.
  std::map<std::string, std::string> category_of;
  std::vector<std::string> order;
  std::vector<FollowUp> follow_ups;
  for (std::size_t position = 0; position < server.categories.size(); ++position) {
    const auto& category = server.categories[position];
    // The id comes from the position in the template, counting unnamed categories as well: "Text",
    // " ", "Voice" yield t0 and t2.
    const std::string category_id = "t" + std::to_string(position);
    const bool named = !trimmed(category.name).empty();
    if (named) {
      categories.push_back({category_id, category.name});
    }
    std::size_t made = 0;
    for (const auto& channel : category.channels) {
      const std::string channel_name = trimmed(channel.name);
      if (channel_name.empty()) {
        continue;
      }
      // Counts attempts, so a channel that fails to be made still uses a place while a blank name
      // does not. The 101st named channel ends its category, and the next category starts again
      // from zero.
      if (made++ == kChannelsPerCategory) {
        break;
      }
      ChannelRequest request{.space_id = space_id,
                             .name = channel_name,
                             .voice = channel.voice,
                             .is_private = channel.is_private,
                             .read_only = channel.read_only && !channel.voice};
      auto room = co_await create_channel_room(env, std::move(request));
      if (!room) {
        LOG_WARN("template channel {}: {}", channel.name, room.error().chain_text());
        // A channel that could not be made leaves no trace in the categories, the order or the
        // follow-ups.
        continue;
      }
      if (named) {
        category_of[*room] = category_id;
      }
      order.push_back(*room);
      if (!trimmed(channel.topic).empty() || !trimmed(channel.first_post).empty() || channel.limit != 0) {
        follow_ups.push_back({*room, channel});
      }
    }
  }
  if (!categories.empty()) {
    if (auto set =
            co_await set_space_categories(env, space_id, std::move(categories), std::move(category_of));
        !set) {
      LOG_WARN("template categories: {}", set.error().chain_text());
    }
  }
  // The count runs over all categories. The default template makes two channels at most, so it
  // never gets here.
  if (order.size() >= kOrderedFrom) {
    (void)co_await set_channel_order(env, space_id, order);
  }
  // One wait serves all the rooms. Its answer can be ignored because the topic and the first post
  // each check their own room again.
  if (!follow_ups.empty()) {
    (void)co_await all_known(env, follow_ups);
  }
  for (const auto& item : follow_ups) {
    co_await follow_up(env, item);
  }
  // Run after the loop so that the channels already exist when the invite level goes from 0 to 50.
  if (server.closed) {
    std::optional<std::int64_t> invite = kModeratorLevel;
    std::optional<std::int64_t> no_channels;
    (void)co_await sync_space_channels(env, space_id, invite, no_channels);
  }
  co_return space_id;
}

}  // namespace brelk::servers
