/*
 * Answers two read-only client requests with fixed JSON: the server's capabilities and its default
 * push rules. Small builders give the rules a common shape and shared constants hold the recurring
 * action lists, so `push_rules` is mostly an ordered table. Of the session it uses just the user
 * id, which goes into the rules about invites and mentions.
 */
#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

json event_match(std::string_view key, std::string_view pattern) {
  return {{"kind", "event_match"}, {"key", key}, {"pattern", pattern}};
}

json property_is(std::string_view key, json value) {
  return {{"kind", "event_property_is"}, {"key", key}, {"value", std::move(value)}};
}

// Builds a rule that is matched by conditions. An empty condition list matches any event, and an
// empty action list means the match causes no notification.
json rule(std::string_view id, json conditions, json actions, bool enabled = true) {
  return {{"rule_id", id},
          {"default", true},
          {"enabled", enabled},
          {"conditions", std::move(conditions)},
          {"actions", std::move(actions)}};
}

// Spelled with `json::array` so that a single string in braces cannot be read as the string
// itself. The lists below begin with a plain string, not a pair, so they become arrays whose later
// elements are objects.
const json kNotify = json::array({"notify"});
const json kSound = {"notify", {{"set_tweak", "sound"}, {"value", "default"}}};
const json kHighlight = {"notify", {{"set_tweak", "highlight"}}};
const json kSoundHighlight = {
    "notify", {{"set_tweak", "sound"}, {"value", "default"}}, {{"set_tweak", "highlight"}}};

}  // namespace

Reply Handlers::capabilities() {
  return Reply{.body = json{{"capabilities",
                             {{"m.change_password", {{"enabled", true}}},
                              {"m.set_displayname", {{"enabled", true}}},
                              {"m.set_avatar_url", {{"enabled", true}}},
                              {"m.3pid_changes", {{"enabled", true}}},
                              {"m.get_login_token", {{"enabled", false}}},
                              {"m.room_versions",
                               {{"default", "10"},
                                {"available", {{"10", "stable"}, {"11", "stable"}, {"12", "stable"}}}}}}}}};
}

// The server's default rules in the order servers list them (the deprecated mention rules included:
// clients still expect them); the double keeps no per-user changes to them.
Reply Handlers::push_rules() {
  const std::string& user_id = session_.user_id;
  // Takes what lies between the leading @ and the first colon: for "@alice:localhost" the colon is
  // at 6, so substr(1, 5) gives "alice". A port in the server name does no harm, as its colon
  // comes later.
  const std::string localpart = user_id.substr(1, user_id.find(':') - 1);
  // Order matters, because a client stops at the first enabled rule that matches. Notices are
  // silenced before the mention rules get a look, and an invitation to this user sounds before the
  // general member rule mutes it. The master rule has no conditions and no actions, so enabling it
  // would silence everything; hence it is disabled. In keys such as `content.m\.mentions.user_ids`
  // the escaped dot keeps "m.mentions" as one field name under `content`.
  json override_rules = json::array({
      rule(".m.rule.master", json::array(), json::array(), false),
      rule(".m.rule.suppress_notices", {event_match("content.msgtype", "m.notice")}, json::array()),
      rule(".m.rule.invite_for_me",
           {event_match("type", "m.room.member"), event_match("content.membership", "invite"),
            event_match("state_key", user_id)},
           kSound),
      rule(".m.rule.member_event", {event_match("type", "m.room.member")}, json::array()),
      rule(".m.rule.is_user_mention",
           {{{"kind", "event_property_contains"},
             {"key", "content.m\\.mentions.user_ids"},
             {"value", user_id}}},
           kSoundHighlight),
      rule(".m.rule.contains_display_name", {{{"kind", "contains_display_name"}}}, kSoundHighlight),
      rule(".m.rule.is_room_mention",
           {property_is("content.m\\.mentions.room", true),
            {{"kind", "sender_notification_permission"}, {"key", "room"}}},
           kHighlight),
      rule(".m.rule.roomnotif",
           {event_match("content.body", "@room"),
            {{"kind", "sender_notification_permission"}, {"key", "room"}}},
           kHighlight),
      rule(".m.rule.tombstone", {event_match("type", "m.room.tombstone"), event_match("state_key", "")},
           kHighlight),
      rule(".m.rule.reaction", {event_match("type", "m.reaction")}, json::array()),
      rule(".m.rule.room.server_acl",
           {event_match("type", "m.room.server_acl"), event_match("state_key", "")}, json::array()),
      rule(".m.rule.suppress_edits", {property_is("content.m\\.relates_to.rel_type", "m.replace")},
           json::array()),
  });
  // Written out by hand because a content rule carries a `pattern` where `rule` would put
  // `conditions`.
  json content_rules = json::array({{{"rule_id", ".m.rule.contains_user_name"},
                                     {"default", true},
                                     {"enabled", true},
                                     {"pattern", localpart},
                                     {"actions", kSoundHighlight}}});
  const json one_to_one = {{"kind", "room_member_count"}, {"is", "2"}};
  // The one-to-one rules stand before the general ones. In a room of two, a message matches
  // `.m.rule.room_one_to_one` and sounds; with the order reversed, `.m.rule.message` would match
  // first and notify without a sound.
  json underride_rules = json::array({
      rule(".m.rule.call", {event_match("type", "m.call.invite")},
           {"notify", {{"set_tweak", "sound"}, {"value", "ring"}}}),
      rule(".m.rule.encrypted_room_one_to_one", {one_to_one, event_match("type", "m.room.encrypted")},
           kSound),
      rule(".m.rule.room_one_to_one", {one_to_one, event_match("type", "m.room.message")}, kSound),
      rule(".m.rule.message", {event_match("type", "m.room.message")}, kNotify),
      rule(".m.rule.encrypted", {event_match("type", "m.room.encrypted")}, kNotify),
  });
  // The unused kinds are sent as empty arrays, so a client finds all five lists.
  return Reply{.body = json{{"global",
                             {{"override", override_rules},
                              {"content", content_rules},
                              {"room", json::array()},
                              {"sender", json::array()},
                              {"underride", underride_rules}}}}};
}

}  // namespace brelk::homeserver
