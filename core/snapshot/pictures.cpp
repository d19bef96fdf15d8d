#include "core/snapshot/pictures.h"

#include <algorithm>

namespace brelk::snapshot {

using nlohmann::json;

bool PictureBackoff::may_fetch(const std::string& uri, std::uint64_t now_ms) const {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(uri);
  return found == failures_.end() || now_ms >= found->second.retry_at_ms;
}

void PictureBackoff::failed(const std::string& uri, std::uint64_t now_ms) {
  std::lock_guard lock(mutex_);
  Failure& failure = failures_[uri];
  const std::uint32_t doublings = std::min<std::uint32_t>(failure.count, 7);
  failure.count += 1;
  failure.retry_at_ms = now_ms + std::min(kFirstDelayMs << doublings, kLongestDelayMs);
}

void PictureBackoff::succeeded(const std::string& uri) {
  std::lock_guard lock(mutex_);
  failures_.erase(uri);
}

std::optional<std::string> PictureLookup::resolve(const std::string& uri) {
  if (auto cached = state_.mxc_thumbnails.find(uri); cached != state_.mxc_thumbnails.end()) {
    return cached->second;
  }
  if (!state_.mxc_thumbnails_pending.contains(uri) && backoff_.may_fetch(uri, now_ms_)) {
    state_.mxc_thumbnails_pending.insert(uri);
    fetches_.push_back(uri);
  }
  return std::nullopt;
}

namespace {

// The list is copied into the server's own keys only once one of its pictures is cached.
void add_entry_urls(ServerEntry& server, const char* key, PictureLookup& pictures) {
  const json* list = server_field(server, key);
  if (list == nullptr || !list->is_array()) {
    return;
  }
  std::optional<json> with_urls;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& entry = (*list)[i];
    auto mxc = entry.is_object() ? entry.find("mxc") : entry.end();
    if (mxc == entry.end() || !mxc->is_string()) {
      continue;
    }
    if (auto url = pictures.resolve(mxc->get_ref<const std::string&>())) {
      if (!with_urls) {
        with_urls = *list;
      }
      (*with_urls)[i]["url"] = std::move(*url);
    }
  }
  if (with_urls) {
    server.own[key] = std::move(*with_urls);
  }
}

}  // namespace

void add_server_pictures(std::vector<ServerEntry>& servers, PictureLookup& pictures) {
  for (ServerEntry& server : servers) {
    if (const json* mxc = server_field(server, "avatarMxc"); mxc != nullptr && mxc->is_string()) {
      if (auto url = pictures.resolve(mxc->get_ref<const std::string&>())) {
        server.own["avatar"] = std::move(*url);
      }
    }
    add_entry_urls(server, "stickers", pictures);
    add_entry_urls(server, "emoji", pictures);
  }
}

}  // namespace brelk::snapshot
