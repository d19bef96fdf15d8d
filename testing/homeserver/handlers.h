#pragma once

#include <optional>
#include <string>

#include "testing/homeserver/world.h"

namespace brelk::homeserver {

// The endpoint implementations, split over several files by area; each has the world's internals.
class Handlers {
 public:
  Handlers(World& world, const Call& call) : w_(world), call_(call) {}

  std::optional<Reply> dispatch(bool may_wait);

 private:
  // account.cpp
  Reply versions();
  Reply login_flows();
  Reply login();
  Reply register_account();
  Reply logout(bool all);
  Reply whoami();
  Reply profile_get(const std::string& user_id, const std::optional<std::string>& field);
  Reply profile_put(const std::string& user_id, const std::string& field);
  Reply profile_delete(const std::string& user_id, const std::string& field);
  Reply account_data_get(const std::string& user_id, const std::optional<std::string>& room_id,
                         const std::string& type);
  Reply account_data_put(const std::string& user_id, const std::optional<std::string>& room_id,
                         const std::string& type);
  Reply tags_get(const std::string& user_id, const std::string& room_id);
  Reply tag_change(const std::string& user_id, const std::string& room_id, const std::string& tag, bool add);
  Reply filter_put(const std::string& user_id);
  Reply filter_get(const std::string& user_id, const std::string& filter_id);
  Reply presence_get(const std::string& user_id);
  Reply presence_put(const std::string& user_id);
  Reply to_device(const std::string& type, const std::string& txn);
  Reply user_directory();
  Reply openid(const std::string& user_id);
  Reply openid_userinfo();
  Reply devices();
  // DELETE /devices/{id} and POST /delete_devices: the password first, then the devices, their tokens,
  // keys and to-device messages go; others learn it as a device list change.
  Reply device_delete(const std::string& device_id);
  Reply devices_delete();
  Reply device_rename(const std::string& device_id);
  Reply deactivate();
  void remove_device(const std::string& device_id);
  Reply media_upload();
  Reply media_download(const std::string& server, const std::string& id, bool thumbnail);
  Reply media_config();

  // media_create.cpp: an mxc URI reserved first (POST /media/v1/create), its bytes uploaded later to it.
  Reply media_create();
  Reply media_upload_to(const std::string& server, const std::string& id);

  // link_preview.cpp: the OpenGraph preview of a page; the double reaches only its own site pages.
  Reply preview_url();

  // rich_services.cpp: the maker's GIF search and sticker-pack service, and a GIF media host.
  std::optional<Reply> rich_services();
  Reply gif_search(bool trending);
  Reply sticker_service(const std::vector<std::string>& rest);
  Reply gif_media(const std::string& name);

  // account_service.cpp: registration's interactive authentication, e-mail verification, password
  // reset and the account's e-mail addresses (the maker's /_zorv/email endpoints included).
  std::optional<Reply> account_service();
  // nullopt once a registration flow is complete (`email`: the confirmed address it carried).
  std::optional<Reply> registration_challenge(std::optional<std::string>& email);
  Reply email_request_token(const std::string& purpose);
  Reply email_submit_code();
  Reply email_submit_token();
  Reply username_available();
  Reply registration_token_validity();
  Reply password_change();
  Reply threepids();
  Reply threepid_add();
  Reply threepid_delete();
  const EmailVerification* confirmed_verification(const json& creds, std::string_view purpose) const;

  // link_service.cpp: the maker's short links, Discord templates and newcomer codes under /_zorv/.
  std::optional<Reply> link_service();

  // rooms.cpp
  Reply create_room();
  Reply join(const std::string& room_or_alias);
  Reply knock(const std::string& room_or_alias);
  Reply leave(const std::string& room_id);
  Reply forget(const std::string& room_id);
  Reply membership_change(const std::string& room_id, const std::string& action);
  Reply send(const std::string& room_id, const std::string& type, const std::string& txn);
  Reply state_put(const std::string& room_id, const std::string& type, const std::string& key);
  Reply state_get(const std::string& room_id, const std::string& type, const std::string& key);
  Reply state_all(const std::string& room_id);
  Reply members(const std::string& room_id, bool joined_only);
  Reply joined_rooms();
  Reply messages(const std::string& room_id);
  // The member events of the senders of `events` (indices into the room's timeline) as the state stood
  // at the latest of them: what a lazy-loading client needs to show a page of history.
  json senders_members(const Room& room, const std::vector<std::size_t>& events) const;
  Reply context(const std::string& room_id, const std::string& event_id);
  Reply event_get(const std::string& room_id, const std::string& event_id);
  Reply redact(const std::string& room_id, const std::string& event_id, const std::string& txn);
  Reply receipt(const std::string& room_id, const std::string& type, const std::string& event_id);
  Reply read_markers(const std::string& room_id);
  Reply typing(const std::string& room_id, const std::string& user_id);
  Reply report(const std::string& room_id, const std::string& event_id);
  Reply alias_get(const std::string& alias);
  Reply alias_put(const std::string& alias);
  Reply directory_visibility_put(const std::string& room_id);
  Reply public_rooms();
  Reply hierarchy(const std::string& room_id);
  // Whether the user may see a room from outside: a member or invitee, a room anyone may join, knock on
  // or read, or a restricted room whose allowed rooms the user is in.
  bool may_preview(const Room& room, const std::string& user_id) const;
  Reply delayed_action(const std::string& delay_id);
  Reply rtc_transports();

  // relations.cpp: the events relating to an event, a room's threads and the relations bundled into the
  // events served.
  Reply relations(const std::string& room_id, const std::string& event_id, const std::string& rel_type,
                  const std::string& event_type);
  Reply threads(const std::string& room_id);
  // The visible children of an event relating to it by `rel_type` ("" for any), oldest first.
  std::vector<std::size_t> children(const std::string& event_id, std::string_view rel_type) const;
  // unsigned.m.relations of the event at `index`; none when nothing relates to it. The thread summary's
  // latest event carries its own edit but no thread of its own (`with_thread`).
  std::optional<json> bundled_relations(std::size_t index, bool with_thread) const;
  // The event with its transaction id for this caller, without bundled relations.
  json present_unbundled(std::size_t index) const;

  // room_upgrade.cpp: a new room of another version replaces this one, which points to it.
  Reply upgrade(const std::string& room_id);

  // media_tokens.cpp: the call token service, asked directly with an OpenID token or through the
  // homeserver with the access token.
  Reply media_token_service(const std::string& name);
  Reply media_token_proxy();
  std::optional<Reply> check_call_room(const std::string& user_id, const std::string& room_id);
  std::string mint_media_token(const MediaService& service, const std::string& user_id,
                               const std::string& device_id, const std::string& room_id);

  // sync.cpp
  std::optional<Reply> sync(bool may_wait);
  // The membership the user had in the room just before stream position `position` ("" if none).
  std::string membership_before(const Room& room, const std::string& user_id, std::uint64_t position) const;

  // server_rules.cpp: what the server supports and its default push rules.
  Reply capabilities();
  Reply push_rules();

  // keys.cpp: key upload, query and claim, cross-signing, key backup.
  std::optional<Reply> dispatch_keys(const std::string& method, const std::vector<std::string>& path);
  Reply keys_upload();
  Reply keys_query();
  Reply keys_claim();
  Reply keys_changes();
  Reply device_signing_upload();
  Reply signatures_upload();
  Reply backup_version_create();
  Reply backup_version_get(const std::optional<std::string>& version);
  Reply backup_version_update(const std::string& version);
  Reply backup_version_delete(const std::string& version);
  Reply backup_keys(const std::string& method, const std::vector<std::string>& path);
  // A 401 challenge until the body carries the user's password (m.login.password).
  std::optional<Reply> require_password_auth();
  // Users sharing a room with `user_id` whose devices changed in [from, to), and users who stopped
  // sharing any room in that span.
  json device_list_changes(const std::string& user_id, std::uint64_t from, std::uint64_t to) const;
  // device_one_time_keys_count and device_unused_fallback_key_types of the caller's device.
  void add_key_counts(json& sync_body) const;

  // Shared helpers (rooms.cpp).
  Room* find_room(const std::string& room_id);
  std::string membership(const Room& room, const std::string& user_id) const;
  const json* state_event(const Room& room, const std::string& type, const std::string& key) const;
  std::int64_t power_level(const Room& room, const std::string& user_id) const;
  std::int64_t required_level(const Room& room, const std::string& type, bool is_state) const;
  std::optional<Reply> check_state_allowed(const Room& room, const std::string& sender,
                                           const std::string& type, const std::string& key,
                                           const json& content);
  std::optional<Reply> apply_membership(Room& room, const std::string& sender, const std::string& target,
                                        const std::string& new_membership, const json& extra);
  json stripped_state(const Room& room, const std::string& user_id) const;
  std::string resolve_room(const std::string& room_or_alias) const;
  // An event as this caller sees it (with its own transaction id).
  json present(std::size_t index) const;
  std::optional<Reply> schedule_delayed(const std::string& room_id, const std::string& type,
                                        std::optional<std::string> key);

  World& w_;
  const Call& call_;
  Session session_;
};

// "s<N>": a position in the event stream.
std::string stream_token(std::uint64_t position);
std::optional<std::uint64_t> parse_stream_token(const std::string& token);

}  // namespace brelk::homeserver
