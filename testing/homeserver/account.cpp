/*
 * Answers a Matrix client's requests about its account: signing in and registering, devices,
 * profile, account data and tags, filters, presence, to-device messages, the user directory,
 * OpenID tokens and media. Each handler reads the request from call_, works on the shared server
 * state in w_ and returns a Reply. Handlers that act for a signed-in user take that user from
 * session_, which must be set before they run. login and register_account put an access token into
 * w_.tokens_; logout, remove_device and deactivate take tokens out again. Account data, tags,
 * presence and to-device messages are stamped with w_.next_position() before w_.changed() is
 * called, so keep that order when adding a handler.
 */
#include <algorithm>

#include "testing/homeserver/filters.h"
#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// A missing key and a value that is not a string both give an empty string, so callers test for
// empty and cannot tell the two cases apart.
std::string str(const json& value, const char* key) {
  auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Reply forbidden(std::string_view message) {
  return error_reply(403, "M_FORBIDDEN", message);
}

}  // namespace

Reply Handlers::versions() {
  return Reply{
      .body =
          json{{"versions",
                {"v1.1", "v1.2", "v1.3", "v1.4", "v1.5", "v1.6", "v1.7", "v1.8", "v1.9", "v1.10", "v1.11"}},
               {"unstable_features", {{"org.matrix.msc4140", true}, {"org.matrix.msc4143", true}}}}};
}

Reply Handlers::login_flows() {
  return Reply{.body = json{{"flows", json::array({{{"type", "m.login.password"}}})}}};
}

// Turns the identifier into a full user id, checks the password against that account, and only
// then opens a session. Nothing in w_.tokens_ changes until all checks have passed.
Reply Handlers::login() {
  const json& body = call_.body;
  if (str(body, "type") != "m.login.password")
    return error_reply(400, "M_UNKNOWN", "Unknown login type");
  std::string user_id;
  const json identifier = body.value("identifier", json::object());
  const std::string kind = str(identifier, "type");
  // A body without an identifier type may name the user in a top-level "user" key instead. Any
  // other type is refused further down.
  if (kind == "m.id.user" || (kind.empty() && body.contains("user"))) {
    std::string user = kind.empty() ? str(body, "user") : str(identifier, "user");
    // "@alice:example.org" is used as it stands, while a bare "alice" is first completed by
    // w_.user_id.
    user_id = user.starts_with("@") ? user : w_.user_id(user);
  } else if (kind == "m.id.thirdparty") {
    const std::string address = str(identifier, "address");
    if (str(identifier, "medium") != "email")
      return forbidden("Invalid username or password");
    // When no account holds the address, user_id stays empty and the lookup after this block
    // decides, so an unknown address is answered like an unknown name.
    for (const auto& [id, user] : w_.users_) {
      if (std::find(user.emails.begin(), user.emails.end(), address) != user.emails.end())
        user_id = id;
    }
  } else {
    return error_reply(400, "M_UNKNOWN", "Unknown identifier type");
  }
  // An unknown user and a wrong password share one reply, so the client cannot learn from it which
  // names exist.
  auto user = w_.users_.find(user_id);
  if (user == w_.users_.end() || !user->second.password.matches(str(body, "password"))) {
    return forbidden("Invalid username or password");
  }
  // Tested after the password, so only a caller who knows the password is told that the account is
  // deactivated.
  if (user->second.deactivated)
    return error_reply(403, "M_USER_DEACTIVATED", "This account has been deactivated");
  // Left unset when the client names no device. The reply reports session.device_id, not this
  // request value, so the client learns the id really in use.
  std::optional<std::string> device_id;
  if (body.contains("device_id") && body["device_id"].is_string())
    device_id = body["device_id"].get<std::string>();
  auto session = w_.new_session(user_id, device_id, str(body, "initial_device_display_name"));
  // For "@alice:example.org" the colon is at index 6, so substr(1, 5) gives "alice"; with the
  // counter at 7 the token is "syt_alice_7". The counter is read after new_session has run and is
  // not advanced here.
  const std::string token =
      "syt_" + user_id.substr(1, user_id.find(':') - 1) + "_" + std::to_string(w_.counter_);
  w_.tokens_[token] = session;
  return Reply{.body = json{{"user_id", user_id},
                            {"access_token", token},
                            {"device_id", session.device_id},
                            {"home_server", w_.server_name_}}};
}

// Checks the name before the authentication stages, so an invalid or taken name neither completes
// a stage nor uses up a registration token. The account is created only when
// registration_challenge returns nothing, which means a whole flow is done.
Reply Handlers::register_account() {
  const json& body = call_.body;
  if (call_.query.contains("kind") && call_.query.at("kind") != "user") {
    return forbidden("Guest access is disabled");
  }
  const std::string username = str(body, "username");
  // Filled in by registration_challenge when the finished session includes a confirmed e-mail;
  // otherwise the account is created without an address.
  std::optional<std::string> email;
  // A request without a user name asks how registration works here.
  if (!body.contains("username") && !body.contains("auth")) {
    // With no auth in the body this opens a new session and returns the flows on offer. If a
    // configured flow has no stages there is no challenge to return, and the empty user name is
    // then refused by the next check.
    if (auto challenge = registration_challenge(email))
      return *challenge;
  }
  // The colon and the at sign delimit a full user id such as "@alice:example.org", so a name
  // holding either could not be taken apart again, as login does when it builds a token.
  if (username.empty() || username.find_first_of(":@ ") != std::string::npos) {
    return error_reply(400, "M_INVALID_USERNAME", "Invalid username");
  }
  const std::string user_id = w_.user_id(username);
  if (w_.users_.contains(user_id))
    return error_reply(400, "M_USER_IN_USE", "User ID already taken.");
  if (auto challenge = registration_challenge(email))
    return *challenge;
  // The account's only device is the one this registration signs in with.
  w_.add_account(username, str(body, "password"), email);
  // The client asked for an account without signing in, so it gets no device, session or token
  // from this request.
  if (body.value("inhibit_login", false))
    return Reply{.body = json{{"user_id", user_id}}};
  std::optional<std::string> device_id;
  if (body.contains("device_id") && body["device_id"].is_string())
    device_id = body["device_id"].get<std::string>();
  auto session = w_.new_session(user_id, device_id, str(body, "initial_device_display_name"));
  const std::string token = "syt_" + username + "_" + std::to_string(w_.counter_);
  w_.tokens_[token] = session;
  return Reply{.body = json{{"user_id", user_id}, {"access_token", token}, {"device_id", session.device_id}}};
}

// A logout ends the device with its token, and the device's keys go with it, so others stop encrypting
// to it; logging out everywhere ends every device of the user.
Reply Handlers::logout(bool all) {
  if (all) {
    // A copy, because remove_device erases from the very set this loop would otherwise be walking,
    // which would invalidate the iterator.
    const auto devices = w_.users_[session_.user_id].devices;
    for (const auto& device : devices)
      remove_device(device);
    // remove_device returns early for a device that is not in the user's set and then leaves its
    // tokens alone; this sweep catches those as well.
    std::erase_if(w_.tokens_, [&](const auto& entry) { return entry.second.user_id == session_.user_id; });
  } else {
    remove_device(session_.device_id);
    // Normally remove_device has dropped this token already. Erasing it by name also covers a
    // session whose device was no longer listed. The request must carry a token, since the
    // optional is dereferenced unchecked.
    w_.tokens_.erase(*call_.access_token);
  }
  return Reply{};
}

Reply Handlers::whoami() {
  return Reply{
      .body = json{{"user_id", session_.user_id}, {"device_id", session_.device_id}, {"is_guest", false}}};
}

// Name and last-seen fields are left out of an entry when nothing is stored for that device,
// rather than sent as null.
Reply Handlers::devices() {
  json list = json::array();
  const User& user = w_.users_[session_.user_id];
  for (const auto& device : user.devices) {
    json entry = {{"device_id", device}};
    if (auto name = user.device_names.find(device); name != user.device_names.end())
      entry["display_name"] = name->second;
    if (auto seen = user.device_last_seen.find(device); seen != user.device_last_seen.end()) {
      entry["last_seen_ts"] = seen->second;
      entry["last_seen_ip"] = "127.0.0.1";
    }
    list.push_back(std::move(entry));
  }
  return Reply{.body = json{{"devices", list}}};
}

// Removes one device of the signed-in user with its name, tokens, queued to-device messages and
// keys. The caller must not pass a reference into the user's own device set: device_id is still
// read after that element has been erased.
void Handlers::remove_device(const std::string& device_id) {
  const std::string& user_id = session_.user_id;
  if (!w_.users_[user_id].devices.erase(device_id))
    return;  // deleting twice is no error
  w_.users_[user_id].device_names.erase(device_id);
  // A device may hold several tokens, so all entries are searched. Both user and device must
  // match, because two users can have devices with the same id.
  std::erase_if(w_.tokens_, [&](const auto& entry) {
    return entry.second.user_id == user_id && entry.second.device_id == device_id;
  });
  // The queue key is the user id, a bar and the device id, and has to match the form that
  // to_device writes.
  w_.to_device_.erase(user_id + "|" + device_id);
  if (auto keys = w_.keys_.users.find(user_id); keys != w_.keys_.users.end()) {
    // The position moves only if the device really had keys, so removing a device without keys
    // does not mark the user's keys as changed.
    if (keys->second.devices.erase(device_id))
      keys->second.changed_position = w_.next_position();
  }
  w_.changed();
}

// require_password_auth returns the reply to send while confirmation is still needed, and nothing
// once it has succeeded. An unknown device then gives an empty success reply too.
Reply Handlers::device_delete(const std::string& device_id) {
  if (auto challenge = require_password_auth())
    return *challenge;
  remove_device(device_id);
  return Reply{};
}

// Unlike deletion, renaming an unknown device is an error. A body without a string display_name
// succeeds and leaves the old name in place.
Reply Handlers::device_rename(const std::string& device_id) {
  User& user = w_.users_[session_.user_id];
  if (!user.devices.contains(device_id))
    return error_reply(404, "M_NOT_FOUND", "Unknown device");
  if (call_.body.contains("display_name") && call_.body["display_name"].is_string())
    user.device_names[device_id] = call_.body["display_name"].get<std::string>();
  return Reply{};
}

// Ends every session of the account and refuses it from then on; with `erase` the profile goes too.
Reply Handlers::deactivate() {
  if (auto challenge = require_password_auth())
    return *challenge;
  User& user = w_.users_[session_.user_id];
  // The account stays in w_.users_ with this flag set: login refuses it by the flag, and
  // register_account still finds the id and reports the name as taken.
  user.deactivated = true;
  if (call_.body.value("erase", false))
    user.profile.clear();
  const std::string user_id = session_.user_id;
  std::erase_if(w_.tokens_, [&](const auto& entry) { return entry.second.user_id == user_id; });
  return Reply{.body = json{{"id_server_unbind_result", "no-support"}}};
}

// The whole list is checked before the password is asked for and before anything is removed, so
// one bad entry leaves all devices in place. A missing "devices" key reads as null and is refused;
// an empty list is accepted.
Reply Handlers::devices_delete() {
  const json listed = call_.body.value("devices", json());
  if (!listed.is_array() || !std::ranges::all_of(listed, [](const json& id) { return id.is_string(); }))
    return error_reply(400, "M_BAD_JSON", "devices must be a list of device ids");
  if (auto challenge = require_password_auth())
    return *challenge;
  for (const auto& device_id : listed)
    remove_device(device_id.get<std::string>());
  return Reply{};
}

Reply Handlers::profile_get(const std::string& user_id, const std::optional<std::string>& field) {
  auto user = w_.users_.find(user_id);
  if (user == w_.users_.end())
    return error_reply(404, "M_NOT_FOUND", "Profile was not found");
  // Without a field the whole profile is returned. Starting from json::object() makes an empty
  // profile come out as {} and not as null.
  if (!field) {
    json profile = json::object();
    for (const auto& [key, value] : user->second.profile)
      profile[key] = value;
    return Reply{.body = profile};
  }
  auto value = user->second.profile.find(*field);
  if (value == user->second.profile.end())
    return error_reply(404, "M_NOT_FOUND", "Profile field was not found");
  return Reply{.body = json{{*field, value->second}}};
}

// The field comes from the path, and the body must hold a key of the same name: setting
// "displayname" needs {"displayname": ...}.
Reply Handlers::profile_put(const std::string& user_id, const std::string& field) {
  if (user_id != session_.user_id)
    return forbidden("Cannot set another user's profile");
  if (!call_.body.contains(field))
    return error_reply(400, "M_MISSING_PARAM", "Missing key " + field);
  w_.users_[user_id].profile[field] = call_.body[field];
  // Profile changes show in the member events of every joined room.
  if (field == "displayname" || field == "avatar_url") {
    for (auto& [room_id, room] : w_.rooms_) {
      if (membership(room, user_id) != "join")
        continue;
      // Starts from the current member event so that its other keys, the membership among them,
      // survive and only the changed field is replaced. The dereference relies on the membership
      // test above: a joined user has such an event.
      json content = (*state_event(room, "m.room.member", user_id))["content"];
      content[field] = call_.body[field];
      w_.append(room, user_id, "m.room.member", content, user_id);
    }
  }
  return Reply{};
}

Reply Handlers::profile_delete(const std::string& user_id, const std::string& field) {
  if (user_id != session_.user_id)
    return forbidden("Cannot change another user's profile");
  w_.users_[user_id].profile.erase(field);
  return Reply{};
}

Reply Handlers::account_data_get(const std::string& user_id, const std::optional<std::string>& room_id,
                                 const std::string& type) {
  if (user_id != session_.user_id)
    return forbidden("Cannot read another user's account data");
  auto& user = w_.users_[user_id];
  // Each stored entry is a pair of content and position; only the content goes back to the client.
  // Looking up a room with no data yet leaves an empty map for it behind.
  const auto& map = room_id ? user.room_account_data[*room_id] : user.account_data;
  auto found = map.find(type);
  if (found == map.end())
    return error_reply(404, "M_NOT_FOUND", "Account data not found");
  return Reply{.body = found->second.first};
}

Reply Handlers::account_data_put(const std::string& user_id, const std::optional<std::string>& room_id,
                                 const std::string& type) {
  if (user_id != session_.user_id)
    return forbidden("Cannot add account data for other users.");
  if (!call_.body.is_object())
    return error_reply(400, "M_BAD_JSON", "Content must be an object");
  auto& user = w_.users_[user_id];
  // Both arms are stored maps of the same type, so this binds to the stored data itself; taking a
  // copy here would lose the write.
  auto& map = room_id ? user.room_account_data[*room_id] : user.account_data;
  map[type] = {call_.body, w_.next_position()};
  w_.changed();
  return Reply{};
}

// A room's tags are kept as its account data of type "m.tag", so the account data handlers see the
// same content. A room without tags gives an empty object, not an error.
Reply Handlers::tags_get(const std::string& user_id, const std::string& room_id) {
  if (user_id != session_.user_id)
    return forbidden("Cannot read another user's tags");
  auto& map = w_.users_[user_id].room_account_data[room_id];
  auto found = map.find("m.tag");
  json tags = found == map.end() ? json::object() : found->second.first.value("tags", json::object());
  return Reply{.body = json{{"tags", tags}}};
}

// Edits a copy of the stored "m.tag" content and writes it back whole with a new position. Adding
// "m.favourite" with body {"order": 0.5} to an untagged room stores {"tags": {"m.favourite":
// {"order": 0.5}}}. Removing a tag that is not set succeeds.
Reply Handlers::tag_change(const std::string& user_id, const std::string& room_id, const std::string& tag,
                           bool add) {
  if (user_id != session_.user_id)
    return forbidden("Cannot change another user's tags");
  auto& map = w_.users_[user_id].room_account_data[room_id];
  json content = map.contains("m.tag") ? map["m.tag"].first : json{{"tags", json::object()}};
  if (add) {
    content["tags"][tag] = call_.body;
  } else {
    content["tags"].erase(tag);
  }
  map["m.tag"] = {content, w_.next_position()};
  w_.changed();
  return Reply{};
}

Reply Handlers::filter_put(const std::string& user_id) {
  if (user_id != session_.user_id)
    return forbidden("Cannot create filters for other users");
  if (auto problem = filter_problem(call_.body))
    return error_reply(400, "M_BAD_JSON", "Invalid filter: " + *problem);
  auto& filters = w_.users_[user_id].filters;
  // The id is the number of filters stored so far: the first is "0", the second "1". This stays
  // unique only as long as filters are not removed from the map.
  const std::string id = std::to_string(filters.size());
  filters[id] = call_.body;
  return Reply{.body = json{{"filter_id", id}}};
}

Reply Handlers::filter_get(const std::string& user_id, const std::string& filter_id) {
  auto& filters = w_.users_[user_id].filters;
  auto found = filters.find(filter_id);
  // Asking for another user's filter gives the same answer as asking for one that does not exist.
  if (user_id != session_.user_id || found == filters.end())
    return error_reply(404, "M_NOT_FOUND", "No such filter");
  return Reply{.body = found->second};
}

Reply Handlers::presence_get(const std::string& user_id) {
  auto user = w_.users_.find(user_id);
  if (user == w_.users_.end())
    return error_reply(404, "M_NOT_FOUND", "Unknown user");
  return Reply{.body = user->second.presence};
}

Reply Handlers::presence_put(const std::string& user_id) {
  if (user_id != session_.user_id)
    return forbidden("Cannot set another user's presence");
  const std::string state = str(call_.body, "presence");
  if (state != "online" && state != "offline" && state != "unavailable") {
    return error_reply(400, "M_INVALID_PARAM", "Invalid presence state");
  }
  auto& user = w_.users_[user_id];
  // Replaces the whole object, so a status message from an earlier request disappears unless this
  // one sends it again.
  user.presence = json{{"presence", state}};
  if (call_.body.contains("status_msg"))
    user.presence["status_msg"] = call_.body["status_msg"];
  user.presence["last_active_ago"] = 0;
  user.presence["currently_active"] = state == "online";
  user.presence_position = w_.next_position();
  w_.changed();
  return Reply{};
}

Reply Handlers::to_device(const std::string& type, const std::string& txn) {
  // The token is part of the key, so the same transaction id sent with another token counts as a
  // new request. A repeat gets the usual success reply, but nothing is queued a second time.
  const std::string key = *call_.access_token + "|todevice|" + txn;
  if (w_.transactions_.contains(key))
    return Reply{};
  w_.transactions_[key] = "";
  const json messages = call_.body.value("messages", json::object());
  for (const auto& [user_id, per_device] : messages.items()) {
    auto user = w_.users_.find(user_id);
    if (user == w_.users_.end())
      continue;
    for (const auto& [device_id, content] : per_device.items()) {
      std::vector<std::string> targets;
      // The star stands for the devices the user has at this moment; one added later does not
      // receive the message.
      if (device_id == "*") {
        targets.assign(user->second.devices.begin(), user->second.devices.end());
      } else {
        targets.push_back(device_id);
      }
      for (const auto& target : targets) {
        json event = {{"type", type}, {"sender", session_.user_id}, {"content", content}};
        w_.to_device_[user_id + "|" + target].push_back({event, w_.next_position()});
      }
    }
  }
  w_.changed();
  return Reply{};
}

Reply Handlers::user_directory() {
  std::string term = str(call_.body, "search_term");
  // Term and candidate are lowered byte by byte. The unsigned char parameter matters, since
  // std::tolower is undefined for negative values, which bytes of non-ASCII text can have as plain
  // char.
  std::ranges::transform(term, term.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t limit = call_.body.value("limit", 10);
  json results = json::array();
  for (const auto& [id, user] : w_.users_) {
    std::string name =
        user.profile.contains("displayname") ? user.profile.at("displayname").get<std::string>() : "";
    // Joining id and display name lets the term match either one. An empty term is found at
    // position 0 and so matches every user.
    std::string haystack = id + " " + name;
    std::ranges::transform(haystack, haystack.begin(), [](unsigned char c) { return std::tolower(c); });
    if (haystack.find(term) == std::string::npos)
      continue;
    json entry = {{"user_id", id}, {"display_name", name}};
    if (user.profile.contains("avatar_url"))
      entry["avatar_url"] = user.profile.at("avatar_url");
    results.push_back(entry);
  }
  // Counted before cutting, so the flag is exact: with a limit of 10, ten matches give false,
  // while twelve give true and the first ten.
  const bool limited = results.size() > limit;
  if (limited)
    results.erase(results.begin() + static_cast<std::ptrdiff_t>(limit), results.end());
  return Reply{.body = json{{"results", results}, {"limited", limited}}};
}

Reply Handlers::openid(const std::string& user_id) {
  if (user_id != session_.user_id)
    return forbidden("Cannot request tokens for other users");
  // Advancing the shared counter first keeps these tokens distinct. The stored user id is what
  // openid_userinfo later returns as "sub".
  const std::string token = "oid" + std::to_string(++w_.counter_);
  w_.openid_tokens_[token] = user_id;
  return Reply{.body = json{{"access_token", token},
                            {"token_type", "Bearer"},
                            {"matrix_server_name", w_.server_name_},
                            {"expires_in", 3600}}};
}

// Identifies the user by the OpenID token in the query string and does not touch session_, so it
// needs no signed-in caller.
Reply Handlers::openid_userinfo() {
  auto token = call_.query.find("access_token");
  if (token == call_.query.end() || !w_.openid_tokens_.contains(token->second)) {
    return error_reply(401, "M_UNKNOWN_TOKEN", "Unknown OpenID token");
  }
  return Reply{.body = json{{"sub", w_.openid_tokens_[token->second]}}};
}

Reply Handlers::media_config() {
  // An unset limit is an error here, while media_upload takes it as no limit at all.
  if (!w_.upload_limit_) {
    return error_reply(500, "M_UNKNOWN", "No media configuration");
  }
  return Reply{.body = json{{"m.upload.size", *w_.upload_limit_}}};
}

Reply Handlers::media_upload() {
  // A file of exactly the limit is accepted; one byte more is refused.
  if (w_.upload_limit_ && call_.raw_body.size() > *w_.upload_limit_) {
    return error_reply(413, "M_TOO_LARGE", "Cannot upload files larger than the limit");
  }
  const std::string id = "m" + std::to_string(++w_.counter_);
  auto file_name = call_.query.find("filename");
  w_.media_[id] = Media{call_.content_type.empty() ? "application/octet-stream" : call_.content_type,
                        call_.raw_body, file_name == call_.query.end() ? "" : file_name->second};
  return Reply{.body = json{{"content_uri", "mxc://" + w_.server_name_ + "/" + id}}};
}

Reply Handlers::media_download(const std::string& server, const std::string& id, bool) {
  // An id that was reserved but not yet filled gives 504 until its expiry time, which tells the
  // client to try again. Once uploaded it is served, and once expired without an upload it falls
  // through to the 404 below.
  if (server == w_.server_name_ && w_.pending_media_.contains(id) && !w_.media_.contains(id) &&
      w_.pending_media_.at(id).expires_at > w_.now()) {
    return error_reply(504, "M_NOT_YET_UPLOADED", "The media has not been uploaded yet");
  }
  auto found = w_.media_.find(id);
  // Only media of this server is served; the server name is compared because the same id could be
  // asked for under another name.
  if (server != w_.server_name_ || found == w_.media_.end()) {
    return error_reply(404, "M_NOT_FOUND", "Not found");
  }
  // Thumbnails are the original bytes: the double does no image work.
  Reply reply{.raw = found->second.bytes, .content_type = found->second.content_type};
  if (!found->second.file_name.empty()) {
    reply.headers.emplace_back("Content-Disposition", "inline; filename=\"" + found->second.file_name + "\"");
  }
  return reply;
}

}  // namespace brelk::homeserver
