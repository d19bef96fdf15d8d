// The call token service: a media-room token for a member of a room's call, for one media server.

#include <chrono>

#include "base/text/participant_identity.h"
#include "testing/homeserver/handlers.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::homeserver {

namespace {

constexpr std::string_view kRoomSlot = "m.call#ROOM";

// A missing key, a value that is no string and an object that is none all give an empty string, so
// the handlers can read untrusted bodies without checking types first.
std::string text_at(const json& object, std::string_view key) {
  if (!object.is_object()) {
    return {};
  }
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

}  // namespace

// The service is stored for the token endpoints and also listed among the transports, where its
// URL is the one of the token service, not of the media server itself.
void World::add_media_service(const std::string& name, MediaService service) {
  media_services_[name] = std::move(service);
  rtc_transports_.push_back(json{{"type", "livekit"}, {"livekit_service_url", media_service_url(name)}});
}

// An empty result means the user may join the call. An unknown room and a room the user hasn't
// joined get the same refusal.
std::optional<Reply> Handlers::check_call_room(const std::string& user_id, const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room || membership(*room, user_id) != "join") {
    return error_reply(403, "M_FORBIDDEN", "Not a member of the call's room");
  }
  return std::nullopt;
}

// The identity is built from both user and device, while the display name is the user id alone.
// Each token is also kept in the world's list of issued tokens.
std::string Handlers::mint_media_token(const MediaService& service, const std::string& user_id,
                                       const std::string& device_id, const std::string& room_id) {
  // The media server checks the token against its own (real) clock.
  auto token = mediaserver::mint_access_token(
      service.api_key, service.api_secret,
      {.identity = participant_identity(user_id, device_id), .name = user_id, .room = room_id},
      std::chrono::system_clock::now(), std::chrono::hours(6));
  w_.issued_media_tokens_.push_back(token);
  return token;
}

Reply Handlers::media_token_service(const std::string& name) {
  auto service = w_.media_services_.find(name);
  if (service == w_.media_services_.end()) {
    return error_reply(404, "M_NOT_FOUND", "No such token service");
  }
  const json& body = call_.body;
  if (text_at(body, "slot_id") != kRoomSlot) {
    return error_reply(400, "M_BAD_JSON", "Unknown call slot");
  }
  // The OpenID token proves the user; the device is the member's claim, as the real service takes it.
  const json openid = body.is_object() ? body.value("openid_token", json::object()) : json::object();
  // An absent or malformed openid_token ends up as an empty string here and is looked up like any
  // other token.
  auto owner = w_.openid_tokens_.find(text_at(openid, "access_token"));
  const json member = body.is_object() ? body.value("member", json::object()) : json::object();
  const std::string user_id = text_at(member, "claimed_user_id");
  const std::string device_id = text_at(member, "claimed_device_id");
  // The token's owner must equal the claimed user: a token issued to alice with a claim for bob is
  // refused. The end check has to come first, as the owner is read through the iterator.
  if (owner == w_.openid_tokens_.end() || owner->second != user_id || device_id.empty()) {
    return error_reply(401, "M_UNAUTHORIZED", "The OpenID token does not prove this member");
  }
  const std::string room_id = text_at(body, "room_id");
  if (auto refused = check_call_room(user_id, room_id)) {
    return *refused;
  }
  // The conflict is reported after the membership check, so an outsider gets the 403 and not the
  // selected URL. No token is minted in this case.
  if (w_.media_conflict_) {
    return Reply{.status = 409,
                 .body = json{{"errcode", "M_CONFLICT"}, {"selected_url", *w_.media_conflict_}}};
  }
  return Reply{.body = json{{"url", service->second.url},
                            {"jwt", mint_media_token(service->second, user_id, device_id, room_id)}}};
}

// Here the signed-in session supplies user and device, so no OpenID token is needed. The service
// is chosen by its media server URL instead of by name.
Reply Handlers::media_token_proxy() {
  const json& body = call_.body;
  const std::string url = text_at(body, "url");
  const MediaService* service = nullptr;
  // The loop doesn't stop at a match, so of several services with the same URL the last in the
  // map's order is used.
  for (const auto& [name, candidate] : w_.media_services_) {
    if (candidate.url == url) {
      service = &candidate;
    }
  }
  if (!service) {
    return error_reply(404, "M_NOT_FOUND", "Unknown media server");
  }
  if (text_at(body, "slot_id") != kRoomSlot) {
    return error_reply(400, "M_BAD_JSON", "Unknown call slot");
  }
  const std::string room_id = text_at(body, "room_id");
  if (auto refused = check_call_room(session_.user_id, room_id)) {
    return *refused;
  }
  return Reply{.body =
                   json{{"jwt", mint_media_token(*service, session_.user_id, session_.device_id, room_id)}}};
}

}  // namespace brelk::homeserver
