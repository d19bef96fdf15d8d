#pragma once

// The homeserver double's state and rules, without any networking: every call is one request of the
// client-server API already parsed, answered with a status and a JSON body. Not thread-safe: the server
// calls it from its one thread.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "testing/homeserver/keys.h"
#include "testing/homeserver/password_hash.h"

namespace brelk::homeserver {

using json = nlohmann::json;

struct Reply {
  int status = 200;
  json body = json::object();
  // Set for media downloads: the raw bytes and their type instead of `body`.
  std::optional<std::string> raw{};
  std::string content_type{};
  std::vector<std::pair<std::string, std::string>> headers{};
};

Reply error_reply(int status, std::string_view errcode, std::string_view message);

struct Call {
  std::string method;
  std::vector<std::string> path;  // decoded segments after the API prefix
  std::map<std::string, std::string> query;
  json body = json::object();
  std::string raw_body{};
  std::string content_type{};
  std::optional<std::string> access_token{};
};

struct Session {
  std::string user_id;
  std::string device_id;
};

struct Event {
  json data;  // the event as clients see it
  std::uint64_t position = 0;
};

struct Room {
  std::string id;
  std::string version = "10";
  std::vector<std::size_t> timeline;                                 // indexes into World::events_
  std::map<std::pair<std::string, std::string>, std::size_t> state;  // (type, key) -> event index
  std::map<std::string, std::map<std::string, json>> receipts;       // type/user -> receipt
  std::uint64_t receipts_position = 0;
  std::map<std::string, std::int64_t> typing;  // user -> expiry in ms
  std::uint64_t typing_position = 0;
  std::set<std::string> aliases;
  bool published = false;
};

struct User {
  std::string id;
  PasswordHash password;
  std::vector<std::string> emails;      // bound e-mail addresses
  std::map<std::string, json> profile;  // displayname, avatar_url, custom fields
  std::map<std::string, std::pair<json, std::uint64_t>> account_data;
  std::map<std::string, std::map<std::string, std::pair<json, std::uint64_t>>> room_account_data;
  json presence = json{{"presence", "offline"}};
  std::uint64_t presence_position = 0;
  std::map<std::string, json> filters;
  std::set<std::string> devices;
  std::map<std::string, std::string> device_names;       // device id -> display name, when one was given
  std::map<std::string, std::int64_t> device_last_seen;  // device id -> time of its last request, ms
  bool deactivated = false;
};

// An e-mail verification the server runs for a client secret (requestToken ... submit).
struct EmailVerification {
  std::string sid;
  std::string client_secret;
  std::string email;
  std::string purpose;  // "register", "password_reset" or "add_to_account"
  std::string code;     // the short code in the mail
  std::string token;    // the token of the mail's link
  int send_attempt = 0;
  bool validated = false;
};

// A verification mail the server "sent".
// A short code of the maker's link service: the payload it stands for, until `expires` (ms; 0 never).
struct ShortLink {
  std::string payload;
  std::int64_t expires = 0;
  std::string owner;
};

struct Mail {
  std::string to;
  std::string sid;
  std::string code;
  std::string link;  // the verification page with the link token
  std::string lang;
};

struct ToDevice {
  json event;
  std::uint64_t position = 0;
};

struct Media {
  std::string content_type;
  std::string bytes;
  std::string file_name;
};

// An mxc URI handed out before its bytes: who may upload them, and until when (ms).
struct PendingMedia {
  std::string owner;
  std::int64_t expires_at = 0;
};

// A media server the call token service hands tokens for: the address clients connect to, and the key
// pair it checks tokens with.
struct MediaService {
  std::string url;
  std::string api_key;
  std::string api_secret;
};

struct DelayedEvent {
  std::string id;
  std::string room_id;
  std::string sender;
  std::string type;
  std::string state_key;
  json content;
  std::int64_t delay_ms = 0;
  std::int64_t fires_at_ms = 0;
};

// A report of an event to the server's administrators.
struct ContentReport {
  std::string room_id;
  std::string event_id;
  std::string reporter;
  std::optional<json> reason;  // as sent; none when the request had no reason
};

// A page of a web site the double also serves, under /site/<name>.
struct SitePage {
  int status = 200;
  std::optional<std::string> content_type = "text/html";  // none: no content-type header
  std::string body{};
  std::string location{};  // a redirect's target
};

class World {
 public:
  explicit World(std::string server_name);

  // The clock for origin_server_ts, typing and delayed events (ms since the epoch).
  void set_clock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

  // Called after anything a sync could report has changed.
  void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }

  // Handles one call. A sync that finds nothing new answers nullopt when `may_wait` is set.
  std::optional<Reply> handle(const Call& call, bool may_wait);

  const std::string& server_name() const { return server_name_; }
  // Where clients reach this server, as discovery (/.well-known) tells them.
  void set_base_url(std::string base_url) { base_url_ = std::move(base_url); }

  // The world's lasting content (accounts, devices, tokens, rooms, events, state, keys, media, ...) as
  // JSON, and back. This run's settings (media services and their secrets, faults, limits, scripted
  // answers) are not part of it. `restore` replaces the content, and fails on anything but a snapshot
  // of a world with this server name (the world is then left as it was).
  // With `MediaBytes::left_out` the media carry their type and name alone, for a keeper that stores
  // their bytes elsewhere and hands them back to `restore` (media id -> bytes).
  enum class MediaBytes { inline_base64, left_out };
  json snapshot(MediaBytes media_bytes = MediaBytes::inline_base64) const;
  Result<void> restore(const json& saved, const std::map<std::string, std::string>& media_bytes = {});
  // Every stored media file by its id.
  const std::map<std::string, Media>& stored_media() const { return media_; }

  // Direct set-up for tests and the demo world.
  Session register_user(const std::string& localpart, const std::string& password,
                        std::optional<std::string> email = std::nullopt);
  std::string user_id(std::string_view localpart) const;
  void set_rtc_transports(json transports) { rtc_transports_ = std::move(transports); }
  // Serves a call token service at "<base url>/livekit/<name>" (its "get_token" taking an OpenID token)
  // for `service`, lists it among the RTC transports, and lets the homeserver's own token endpoint ask
  // for tokens of `service.url`.
  void add_media_service(const std::string& name, MediaService service);
  // The token service named `name` sends members to another media server from now on.
  void set_media_server_url(const std::string& name, std::string url) {
    media_services_[name].url = std::move(url);
  }
  // The address of the token service named `name`.
  std::string media_service_url(const std::string& name) const { return base_url_ + "/livekit/" + name; }
  // While set, every token service answers 409 naming this media server as the one the call already uses.
  void set_media_conflict(std::optional<std::string> selected_url) {
    media_conflict_ = std::move(selected_url);
  }
  // The media-room tokens issued so far, oldest first.
  const std::vector<std::string>& issued_media_tokens() const { return issued_media_tokens_; }
  // The maker's GIF service: while `gif_status` is set it answers that status; every query it was sent
  // (its parameters and the bearer token's user), oldest first.
  void set_gif_status(std::optional<int> status) { gif_status_ = status; }
  const std::vector<std::map<std::string, std::string>>& gif_queries() const { return gif_queries_; }
  // A GIF media host's files under /gifmedia/<name>: bytes, or a redirect to another URL.
  void add_gif_file(const std::string& name, std::string bytes) { gif_files_[name] = std::move(bytes); }
  void add_gif_redirect(const std::string& name, std::string location) {
    gif_redirects_[name] = std::move(location);
  }
  void add_site_page(const std::string& name, SitePage page) { site_pages_[name] = std::move(page); }
  // The sticker-pack service's packs by id; each request it got as "METHOD path" with its bearer's user.
  const std::map<std::string, json>& sticker_packs() const { return sticker_packs_; }
  const std::vector<std::string>& sticker_requests() const { return sticker_requests_; }
  // The media configuration's `m.upload.size`; none: the configuration fails with 500. Larger uploads
  // are refused with 413 M_TOO_LARGE.
  void set_upload_limit(std::optional<std::uint64_t> bytes) { upload_limit_ = bytes; }
  // The bytes stored under an mxc URI of this server, as uploaded; null when there are none.
  const Media* media(const std::string& mxc_uri) const;
  // The body of the maker's /_zorv/entries.json, served as it is (404 while unset).
  void set_entry_list(std::string body) { entry_list_ = std::move(body); }
  // The maker's link service: short codes issued so far (code -> link), the Discord server templates it
  // hands out (code -> template; an unknown code is 404), and the registration codes for newcomers each
  // user may still draw.
  const std::map<std::string, ShortLink>& short_links() const { return short_links_; }
  void add_discord_template(const std::string& code, json body) {
    discord_templates_[code] = std::move(body);
  }
  void set_newcomer_quota(int quota) { newcomer_quota_ = quota; }
  // While set, every request to the link service answers this status (a service that is down).
  void set_link_service_status(std::optional<int> status) { link_service_status_ = status; }
  // Expires every access token of the user as a soft logout: the device may sign in again.
  void soft_logout(const std::string& user_id);
  // Registration: the flows of its interactive authentication (stage lists; default the dummy stage)
  // and the registration tokens it accepts, with their remaining uses.
  void set_registration_flows(std::vector<std::vector<std::string>> flows) {
    registration_flows_ = std::move(flows);
  }
  void add_registration_token(const std::string& token, int uses) { registration_tokens_[token] = uses; }
  // The challenge that opens the next registration session already carries this auth error, as a
  // server does that judged something of the request before any stage was tried.
  void set_next_registration_error(std::string errcode) { next_registration_error_ = std::move(errcode); }
  // Cross-signing: the first upload of a user's keys asks for the password too, as homeservers without
  // the first-upload exemption do (replacing keys always asks).
  void set_first_cross_signing_needs_password(bool needs) { first_cross_signing_needs_password_ = needs; }
  // Every verification mail sent so far, oldest first.
  const std::vector<Mail>& mails() const { return mails_; }
  // Sends delayed events whose time has come; returns how long until the next one (ms), if any.
  std::optional<std::int64_t> fire_due_delayed_events();
  // The room that owns an event, for tests that look inside.
  const Room* room(const std::string& room_id) const;
  const json* event(const std::string& event_id) const;
  // The current state event of a room (whole event); null when there is none.
  const json* state_event(const std::string& room_id, const std::string& type, const std::string& key) const;
  // Every content report received, oldest first.
  const std::vector<ContentReport>& reports() const { return reports_; }
  // Serves `event` exactly as given (any JSON value) at the end of the room's timeline, as a broken or
  // hostile server would; it is kept out of the room's state and event index.
  void append_raw(const std::string& room_id, json event);

 private:
  friend class Handlers;

  std::int64_t now() const { return now_ms_(); }
  void changed();
  std::uint64_t next_position() { return ++position_; }

  std::optional<Session> authenticate(const Call& call) const;
  // The account alone, without a device; answers its user id.
  std::string add_account(const std::string& localpart, const std::string& password,
                          std::optional<std::string> email);
  Session new_session(const std::string& user_id, std::optional<std::string> device_id,
                      const std::string& display_name = {});

  // Records the event at `index` as a child of the event its m.relates_to names.
  void index_relation(std::size_t index);

  // Appends an event to a room's timeline (and state when `state_key` is set).
  const json& append(Room& room, const std::string& sender, const std::string& type, json content,
                     std::optional<std::string> state_key, json unsigned_data = json::object());

  std::string server_name_;
  std::string base_url_;
  std::function<std::int64_t()> now_ms_;
  std::function<void()> on_change_;
  std::uint64_t position_ = 0;
  std::uint64_t counter_ = 0;

  std::map<std::string, User> users_;
  std::map<std::string, Session> tokens_;
  std::set<std::string> soft_logged_out_;
  std::map<std::string, Room> rooms_;
  std::vector<Event> events_;
  std::map<std::string, std::pair<std::string, std::size_t>> event_index_;  // id -> room, index
  std::map<std::string, std::vector<std::size_t>> relations_;  // parent event id -> children, oldest first
  std::map<std::string, std::string> aliases_;                 // alias -> room id
  std::map<std::string, std::string> transactions_;            // token/room/txn -> event id
  std::map<std::size_t, std::pair<std::string, std::string>> event_transactions_;  // index -> token, txn
  std::map<std::string, std::vector<ToDevice>> to_device_;                         // user|device -> queue
  std::map<std::string, Media> media_;
  std::map<std::string, PendingMedia> pending_media_;  // media id -> its reservation
  std::optional<int> gif_status_;
  std::vector<std::map<std::string, std::string>> gif_queries_;
  std::map<std::string, std::string> gif_files_;
  std::map<std::string, std::string> gif_redirects_;
  std::map<std::string, json> sticker_packs_;
  std::vector<std::string> sticker_requests_;
  std::map<std::string, SitePage> site_pages_;
  std::optional<std::uint64_t> upload_limit_ = std::uint64_t{50} * 1024 * 1024;
  std::map<std::string, json> uia_sessions_;
  bool first_cross_signing_needs_password_ = false;
  std::map<std::string, DelayedEvent> delayed_;
  std::map<std::string, std::string> openid_tokens_;
  json rtc_transports_ = json::array();
  std::map<std::string, MediaService> media_services_;  // name -> service
  std::optional<std::string> media_conflict_;
  std::vector<std::string> issued_media_tokens_;
  std::optional<std::string> entry_list_;
  KeyStore keys_;
  std::vector<std::vector<std::string>> registration_flows_{{"m.login.dummy"}};
  std::optional<std::string> next_registration_error_;
  std::map<std::string, int> registration_tokens_;
  std::map<std::string, EmailVerification> email_verifications_;  // sid -> verification
  std::vector<Mail> mails_;
  std::vector<ContentReport> reports_;
  std::map<std::string, ShortLink> short_links_;
  std::map<std::string, json> discord_templates_;
  std::map<std::string, int> newcomer_codes_drawn_;  // user -> codes issued
  int newcomer_quota_ = 3;
  std::optional<int> link_service_status_;
};

}  // namespace brelk::homeserver
