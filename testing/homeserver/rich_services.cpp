// The maker's GIF search (/_zorv/gifs/search and /trending, with the account's token) and sticker-pack
// service (/_zorv/stickers/...), a GIF media host's files (/gifmedia/<name>) and the pages of web sites
// (/site/<name>), as the rich-content commands reach them.

#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// A user who already owns this many packs is refused: the 20th pack can be made, the 21st cannot.
constexpr std::size_t kPackLimit = 20;
constexpr std::size_t kStickerLimit = 120;

Reply sticker_error(int status, std::string_view errcode) {
  return error_reply(status, errcode, "Refused");
}

}  // namespace

// Returns nothing for a path outside these services, so the caller can try other routes; a path it
// claims is always answered here, if only with an error. GIF files and site pages need no token.
std::optional<Reply> Handlers::rich_services() {
  const auto& path = call_.path;
  if (path.size() == 2 && path[0] == "gifmedia") {
    return gif_media(path[1]);
  }
  if (path.size() == 2 && path[0] == "site") {
    auto found = w_.site_pages_.find(path[1]);
    if (found == w_.site_pages_.end()) {
      return error_reply(404, "M_NOT_FOUND", "No such page");
    }
    const SitePage& page = found->second;
    Reply reply{.status = page.status, .raw = page.body, .content_type = page.content_type.value_or("")};
    if (!page.location.empty()) {
      reply.headers.emplace_back("Location", page.location);
    }
    return reply;
  }
  if (path.size() < 2 || path[0] != "_zorv" || (path[1] != "gifs" && path[1] != "stickers")) {
    return std::nullopt;
  }
  if (path[1] == "gifs") {
    if (path.size() != 3 || call_.method != "GET" || (path[2] != "search" && path[2] != "trending")) {
      return error_reply(404, "M_UNRECOGNIZED", "Unrecognized request");
    }
    return gif_search(path[2] == "trending");
  }
  // Drops the two prefix parts: /_zorv/stickers/pack/pk00000042/item arrives as {"pack",
  // "pk00000042", "item"}.
  return sticker_service({path.begin() + 2, path.end()});
}

Reply Handlers::gif_search(bool trending) {
  auto session = call_.access_token ? w_.authenticate(call_) : std::nullopt;
  if (!session) {
    return error_reply(401, "M_UNKNOWN_TOKEN", "Unknown access token");
  }
  // A copy, so the two added keys reach the record but not the call; parameters the client sent
  // under these names are overwritten.
  auto query = call_.query;
  query["user"] = session->user_id;
  query["kind"] = trending ? "trending" : "search";
  // Recorded before the forced failure below, so refused searches are counted too, but ones
  // without a valid session are not.
  w_.gif_queries_.push_back(query);
  if (w_.gif_status_) {
    return error_reply(*w_.gif_status_, "M_UNKNOWN", "GIF service refuses");
  }
  const std::string word = trending ? "trending" : call_.query.contains("q") ? call_.query.at("q") : "";
  const std::string pos = call_.query.contains("pos") ? call_.query.at("pos") : "0";
  // One made-up result per page: q=cat without pos gives the id "cat-0" and the file
  // /gifmedia/cat.gif.
  json item = {{"id", word + "-" + pos},
               {"preview", w_.base_url_ + "/gifmedia/" + word + "-small.gif"},
               {"w", 200},
               {"h", 100},
               {"title", word},
               {"gif", w_.base_url_ + "/gifmedia/" + word + ".gif"},
               {"mp4", ""}};
  // There are two pages: position "0" points to "1", and any other position ends the list with an
  // empty next.
  return Reply{.body = json{{"results", json::array({item})}, {"next", pos == "0" ? "1" : ""}}};
}

Reply Handlers::gif_media(const std::string& name) {
  // Redirects are looked up first, so a name present in both maps redirects.
  if (auto redirect = w_.gif_redirects_.find(name); redirect != w_.gif_redirects_.end()) {
    return Reply{
        .status = 302, .raw = "", .content_type = "text/plain", .headers = {{"Location", redirect->second}}};
  }
  auto found = w_.gif_files_.find(name);
  if (found == w_.gif_files_.end()) {
    return error_reply(404, "M_NOT_FOUND", "No such GIF");
  }
  return Reply{.raw = found->second, .content_type = "image/gif"};
}

Reply Handlers::sticker_service(const std::vector<std::string>& rest) {
  auto session = call_.access_token ? w_.authenticate(call_) : std::nullopt;
  // Builds a record such as "POST pack/pk00000042/item @user": the first part follows a space
  // because the line still equals the method, later parts follow a slash.
  std::string line = call_.method;
  for (const auto& part : rest) {
    line += (line == call_.method ? " " : "/") + part;
  }
  // Recorded before the session check, so refused calls show up as well, marked "(no token)" even
  // if a token was sent but not accepted.
  w_.sticker_requests_.push_back(line + " " + (session ? session->user_id : "(no token)"));
  if (!session) {
    return error_reply(401, "M_UNKNOWN_TOKEN", "Unknown access token");
  }
  const std::string& me = session->user_id;
  const json& body = call_.body;
  auto& packs = w_.sticker_packs_;
  if (rest == std::vector<std::string>{"my"} && call_.method == "GET") {
    json own = json::array();
    json added = json::array();
    for (const auto& [id, pack] : packs) {
      // Ownership wins: a pack the user both owns and follows is listed once, under "own".
      if (pack["owner"] == me) {
        own.push_back(pack);
      } else if (pack["followers"].contains(me)) {
        added.push_back(pack);
      }
    }
    return Reply{.body = json{{"own", own}, {"added", added}}};
  }
  if (rest == std::vector<std::string>{"pack"} && call_.method == "POST") {
    const std::string name = body.is_object() ? body.value("name", "") : "";
    if (name.empty()) {
      return sticker_error(400, "M_Zorv_Sticker_Name");
    }
    std::size_t mine = 0;
    for (const auto& [id, pack] : packs) {
      mine += pack["owner"] == me;
    }
    if (mine >= kPackLimit) {
      return sticker_error(400, "M_Zorv_Sticker_Packs_Full");
    }
    // Room for "pk", eight digits and the terminating zero: counter 42 gives pk00000042.
    char id[11];
    std::snprintf(id, sizeof id, "pk%08llu", static_cast<unsigned long long>(++w_.counter_));
    packs[id] = json{
        {"id", id}, {"name", name}, {"owner", me}, {"items", json::array()}, {"followers", json::object()}};
    return Reply{.body = packs[id]};
  }
  if (rest.size() < 2 || rest[0] != "pack") {
    return error_reply(404, "M_UNRECOGNIZED", "Unrecognized request");
  }
  auto found = packs.find(rest[1]);
  if (found == packs.end()) {
    return error_reply(404, "M_NOT_FOUND", "No such pack");
  }
  json& pack = found->second;
  const bool owner = pack["owner"] == me;
  const std::string action = rest.size() == 3 ? rest[2] : "";
  // Anyone with a session may read a pack by its id, not just its owner and followers.
  if (action.empty() && call_.method == "GET") {
    return Reply{.body = pack};
  }
  if (action == "item" && owner) {
    if (pack["items"].size() >= kStickerLimit) {
      return sticker_error(400, "M_Zorv_Sticker_Pack_Full");
    }
    // The key is set after the copy, so a "k" in the request is replaced. It draws on the same
    // counter as the pack ids.
    json item = body;
    item["k"] = "s" + std::to_string(++w_.counter_);
    pack["items"].push_back(item);
    return Reply{.body = pack};
  }
  if (action == "add") {
    // Following twice or unfollowing a pack not followed changes nothing; a missing "on" counts as
    // unfollowing.
    if (body.is_object() && body.value("on", false)) {
      pack["followers"][me] = true;
    } else {
      pack["followers"].erase(me);
    }
    return Reply{.body = json::object()};
  }
  if (action == "delete" && owner) {
    // This ends the life of what pack refers to, so the reply must not use it.
    packs.erase(found);
    return Reply{.body = json::object()};
  }
  // Reached by unknown actions and by "item" or "delete" from someone who is not the owner.
  return error_reply(403, "M_FORBIDDEN", "Not allowed");
}

}  // namespace brelk::homeserver
