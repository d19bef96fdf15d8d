/*
 * Picks the handler for one request by comparing its method and path segments with a fixed
 * sequence of patterns, where the first match wins. Self-contained services and endpoints without
 * login come first, then the token check that fills session_, then the media area and the client
 * API. Moving a route across the token check changes whether it needs a login. Past that check the
 * patterns leave out the _matrix/area/version prefix, and a request that matches nothing ends as
 * 404 M_UNRECOGNIZED.
 */
#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// Compares segment by segment. "*" stands for exactly one segment, even an empty one, and never
// for several, which is why routes with an optional last segment are listed twice: {"download",
// "*", "*"} does not match a download path that also ends in a file name. The length check comes
// first and keeps path[i] in range.
bool is(const std::vector<std::string>& path, std::initializer_list<std::string_view> pattern) {
  if (path.size() != pattern.size())
    return false;
  std::size_t i = 0;
  for (auto part : pattern) {
    if (part != "*" && path[i] != part)
      return false;
    ++i;
  }
  return true;
}

}  // namespace

std::optional<Reply> Handlers::dispatch(bool may_wait) {
  // An empty result from these three means the request is not theirs, and matching goes on. They
  // run before session_ is filled, so whatever in them needs to know the caller has to work that
  // out for itself.
  if (auto reply = account_service())
    return reply;
  if (auto reply = link_service())
    return reply;
  if (auto reply = rich_services())
    return reply;
  const auto& m = call_.method;
  // A copy, because the prefix is cut off below while call_ stays as it arrived.
  auto path = call_.path;
  // /.well-known and the versions list need no prefix and no login.
  if (is(path, {".well-known", "matrix", "client"})) {
    return Reply{.body = json{{"m.homeserver", {{"base_url", w_.base_url_}}}}};
  }
  // The connection router's probe of the direct path and its list of entry servers.
  if (m == "GET" && is(path, {"_zorv", "probe"})) {
    return Reply{};
  }
  if (m == "GET" && is(path, {"_zorv", "entries.json"})) {
    if (!w_.entry_list_) {
      return error_reply(404, "M_NOT_FOUND", "No entry list");
    }
    return Reply{.raw = *w_.entry_list_, .content_type = "application/json"};
  }
  // The call token service lives beside the homeserver, as deployments put it; it takes no Matrix login.
  if (m == "POST" && is(path, {"livekit", "*", "get_token"})) {
    return media_token_service(path[1]);
  }
  // The length check protects the two reads that follow. For _matrix/client/v3/rooms/R/state, area
  // is "client", version is "v3" and path shrinks to {"rooms", R, "state"}. The two are copied out
  // before the erase, which would invalidate references into the vector.
  if (path.size() < 3 || path[0] != "_matrix")
    return error_reply(404, "M_UNRECOGNIZED", "Unrecognized request");
  const std::string area = path[1];
  const std::string version = path[2];
  path.erase(path.begin(), path.begin() + 3);

  // This address has no version of its own, so the word "versions" lands in the version slot and
  // nothing is left in path.
  if (area == "client" && version == "versions" && path.empty())
    return versions();
  // Has to be decided before the token check: after it, an old-style download without a token
  // would be answered with 401 and not with this 404.
  const bool legacy_download = area == "media" && m == "GET" &&
                               (is(path, {"download", "*", "*"}) || is(path, {"download", "*", "*", "*"}) ||
                                is(path, {"thumbnail", "*", "*"}));
  // The unauthenticated downloads are frozen as servers do since authenticated media: they need no
  // token, and what was uploaded during the freeze (everything here) is only served by the new ones.
  if (legacy_download)
    return error_reply(404, "M_NOT_FOUND", "Not found");

  // The method plays no part here, so both the GET and the POST of login pass without a token. The
  // userinfo request proves itself with an OpenID token, which is not an access token. On these
  // paths session_ stays empty even if the request carries a valid token.
  const bool open = (area == "client" && (is(path, {"login"}) || is(path, {"register"}))) ||
                    (area == "federation" && is(path, {"openid", "userinfo"}));
  if (!open) {
    if (!call_.access_token)
      return error_reply(401, "M_MISSING_TOKEN", "Missing access token");
    auto session = w_.authenticate(call_);
    if (!session) {
      // Clients treat the two cases differently: with soft_logout true they may keep their local
      // data and encryption keys and log in again, with false the session is gone for good. The
      // token can be dereferenced because its absence was answered above.
      const bool soft = w_.soft_logged_out_.contains(*call_.access_token);
      auto reply =
          error_reply(401, "M_UNKNOWN_TOKEN", soft ? "Access token has expired" : "Unknown access token");
      reply.body["soft_logout"] = soft;
      return reply;
    }
    // The handlers below take the caller from session_. The last-seen time is updated for whatever
    // passes the check, including a request that later ends in a 404.
    session_ = *session;
    w_.users_[session_.user_id].device_last_seen[session_.device_id] = w_.now();
  }

  // Must stand before the test for the client area, which would turn this federation path away.
  if (area == "federation" && is(path, {"openid", "userinfo"}))
    return openid_userinfo();

  // Only create (v1) and the upload to a reserved id (v3) look at the version; plain upload and
  // config answer under whichever is given. The closing 404 keeps media requests out of the client
  // routes.
  if (area == "media") {
    if (m == "POST" && is(path, {"upload"}))
      return media_upload();
    if (m == "POST" && version == "v1" && is(path, {"create"}))
      return media_create();
    if (m == "PUT" && version == "v3" && is(path, {"upload", "*", "*"}))
      return media_upload_to(path[1], path[2]);
    if (m == "GET" && is(path, {"config"}))
      return media_config();
    return error_reply(404, "M_UNRECOGNIZED", "Unrecognized request");
  }
  if (area != "client")
    return error_reply(404, "M_UNRECOGNIZED", "Unrecognized request");

  // Authenticated media lives under client/v1/media. Dropping the "media" segment leaves the same
  // shape as in the media area, so path[1] is the server and path[2] the media id; a fourth
  // segment, the file name, is accepted but not passed on.
  if (version == "v1" && !path.empty() && path[0] == "media") {
    path.erase(path.begin());
    if (m == "GET" && is(path, {"config"}))
      return media_config();
    if (m == "GET" && (is(path, {"download", "*", "*"}) || is(path, {"download", "*", "*", "*"}))) {
      return media_download(path[1], path[2], false);
    }
    if (m == "GET" && is(path, {"thumbnail", "*", "*"}))
      return media_download(path[1], path[2], true);
    if (m == "GET" && is(path, {"preview_url"}))
      return preview_url();
  }
  if (version == "v1" && m == "GET" && is(path, {"rooms", "*", "hierarchy"}))
    return hierarchy(path[1]);
  if (version == "v1" && m == "GET" && is(path, {"rooms", "*", "threads"}))
    return threads(path[1]);
  // The relation type and event type are optional trailing segments, hence four to six in all.
  // With five, as in rooms/R/relations/E/m.thread, the relation type is "m.thread" and the event
  // type is passed as "", meaning no restriction.
  if (version == "v1" && m == "GET" && path.size() >= 4 && path.size() <= 6 && path[0] == "rooms" &&
      path[2] == "relations") {
    return relations(path[1], path[3], path.size() >= 5 ? path[4] : "", path.size() == 6 ? path[5] : "");
  }
  if (version == "unstable") {
    if (is(path, {"org.matrix.msc4140", "delayed_events", "*"}) && m == "POST")
      return delayed_action(path[2]);
    if (is(path, {"org.matrix.msc4143", "rtc", "transports"}) && m == "GET")
      return rtc_transports();
    if (is(path, {"io.element.msc4195", "rtc", "livekit", "get_token"}) && m == "POST")
      return media_token_proxy();
  }

  // From here on the version is not compared any more, so a route below answers alike under v3 or
  // another version.
  if (m == "GET" && is(path, {"login"}))
    return login_flows();
  if (m == "POST" && is(path, {"login"}))
    return login();
  if (m == "POST" && is(path, {"register"}))
    return register_account();
  if (m == "POST" && is(path, {"logout"}))
    return logout(false);
  if (m == "POST" && is(path, {"logout", "all"}))
    return logout(true);
  if (m == "GET" && is(path, {"account", "whoami"}))
    return whoami();
  if (m == "GET" && is(path, {"devices"}))
    return devices();
  if (m == "DELETE" && is(path, {"devices", "*"}))
    return device_delete(path[1]);
  if (m == "PUT" && is(path, {"devices", "*"}))
    return device_rename(path[1]);
  if (m == "POST" && is(path, {"account", "deactivate"}))
    return deactivate();
  if (m == "POST" && is(path, {"delete_devices"}))
    return devices_delete();
  // The one route whose own empty result leaves dispatch, and the only user of may_wait. The
  // caller of dispatch must therefore be ready for nullopt.
  if (m == "GET" && is(path, {"sync"}))
    return sync(may_wait);
  if (m == "GET" && is(path, {"capabilities"}))
    return capabilities();
  if (m == "GET" && (is(path, {"pushrules"}) || is(path, {"pushrules", ""})))
    return push_rules();

  if (is(path, {"profile", "*"}) && m == "GET")
    return profile_get(path[1], std::nullopt);
  if (is(path, {"profile", "*", "*"})) {
    if (m == "GET")
      return profile_get(path[1], path[2]);
    if (m == "PUT")
      return profile_put(path[1], path[2]);
    if (m == "DELETE")
      return profile_delete(path[1], path[2]);
  }
  if (is(path, {"user", "*", "account_data", "*"})) {
    if (m == "GET")
      return account_data_get(path[1], std::nullopt, path[3]);
    if (m == "PUT")
      return account_data_put(path[1], std::nullopt, path[3]);
  }
  // The same handlers as for global account data, told apart by the room id: nullopt above,
  // path[3] here, which moves the type to path[5].
  if (is(path, {"user", "*", "rooms", "*", "account_data", "*"})) {
    if (m == "GET")
      return account_data_get(path[1], path[3], path[5]);
    if (m == "PUT")
      return account_data_put(path[1], path[3], path[5]);
  }
  if (m == "GET" && is(path, {"user", "*", "rooms", "*", "tags"}))
    return tags_get(path[1], path[3]);
  if (is(path, {"user", "*", "rooms", "*", "tags", "*"})) {
    if (m == "PUT")
      return tag_change(path[1], path[3], path[5], true);
    if (m == "DELETE")
      return tag_change(path[1], path[3], path[5], false);
  }
  if (m == "POST" && is(path, {"user", "*", "filter"}))
    return filter_put(path[1]);
  if (m == "GET" && is(path, {"user", "*", "filter", "*"}))
    return filter_get(path[1], path[3]);
  if (m == "POST" && is(path, {"user", "*", "openid", "request_token"}))
    return openid(path[1]);
  if (is(path, {"presence", "*", "status"})) {
    if (m == "GET")
      return presence_get(path[1]);
    if (m == "PUT")
      return presence_put(path[1]);
  }
  if (m == "PUT" && is(path, {"sendToDevice", "*", "*"}))
    return to_device(path[1], path[2]);
  if (m == "POST" && is(path, {"user_directory", "search"}))
    return user_directory();
  // Receives the path without its prefix. An empty result means it is no key request, and matching
  // continues.
  if (auto reply = dispatch_keys(m, path))
    return reply;

  if (m == "POST" && is(path, {"createRoom"}))
    return create_room();
  if (m == "POST" && is(path, {"join", "*"}))
    return join(path[1]);
  if (m == "POST" && is(path, {"knock", "*"}))
    return knock(path[1]);
  if (m == "GET" && is(path, {"joined_rooms"}))
    return joined_rooms();
  if ((m == "GET" || m == "POST") && is(path, {"publicRooms"}))
    return public_rooms();
  if (m == "PUT" && is(path, {"directory", "list", "room", "*"}))
    return directory_visibility_put(path[3]);
  if (is(path, {"directory", "room", "*"})) {
    if (m == "GET")
      return alias_get(path[2]);
    if (m == "PUT")
      return alias_put(path[2]);
  }
  // At least three segments, so both references are valid; they point into the local path, which
  // must not be changed below this point.
  if (path.size() >= 3 && path[0] == "rooms") {
    const std::string& room_id = path[1];
    const std::string& action = path[2];
    if (m == "POST" && path.size() == 3) {
      // The same handler as join/<room or alias> above.
      if (action == "join")
        return join(room_id);
      if (action == "leave")
        return leave(room_id);
      if (action == "forget")
        return forget(room_id);
      if (action == "invite" || action == "kick" || action == "ban" || action == "unban") {
        return membership_change(room_id, action);
      }
      if (action == "read_markers")
        return read_markers(room_id);
      if (action == "upgrade")
        return upgrade(room_id);
    }
    if (m == "PUT" && action == "send" && path.size() == 5)
      return send(room_id, path[3], path[4]);
    if (action == "state") {
      if (m == "GET" && path.size() == 3)
        return state_all(room_id);
      if (path.size() == 4 || path.size() == 5) {
        // A path without a state key means the empty key, so state/m.room.name reads and writes
        // the event stored under "".
        std::string key = path.size() == 5 ? path[4] : "";
        if (m == "GET")
          return state_get(room_id, path[3], key);
        if (m == "PUT")
          return state_put(room_id, path[3], key);
      }
    }
    if (m == "GET" && action == "members" && path.size() == 3)
      return members(room_id, false);
    if (m == "GET" && action == "joined_members" && path.size() == 3)
      return members(room_id, true);
    if (m == "GET" && action == "messages" && path.size() == 3)
      return messages(room_id);
    if (m == "GET" && action == "context" && path.size() == 4)
      return context(room_id, path[3]);
    if (m == "GET" && action == "event" && path.size() == 4)
      return event_get(room_id, path[3]);
    if (m == "PUT" && action == "redact" && path.size() == 5)
      return redact(room_id, path[3], path[4]);
    if (m == "POST" && action == "receipt" && path.size() == 5)
      return receipt(room_id, path[3], path[4]);
    if (m == "PUT" && action == "typing" && path.size() == 4)
      return typing(room_id, path[3]);
    if (m == "POST" && action == "report" && path.size() == 4)
      return report(room_id, path[3]);
  }
  // A known path with a method it does not take also ends here.
  return error_reply(404, "M_UNRECOGNIZED", "Unrecognized request");
}

}  // namespace brelk::homeserver
