/*
 * Puts picture URLs on the snapshot's servers from a cache of thumbnails, and collects the URIs
 * that still have to be fetched. A lookup answers from the cache or gives nothing, and queues a
 * fetch unless one is pending or the URI is held back after a failure. Since builds repeat,
 * `add_server_pictures` keeps each server's result with the URIs behind it and looks again only
 * when something it rests on has changed. The backoff and the kept results each have their own
 * mutex.
 */
#include "core/snapshot/pictures.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace brelk::snapshot {

using nlohmann::json;

std::uint64_t PictureBackoff::retry_at(const std::string& uri) const {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(uri);
  return found == failures_.end() ? 0 : found->second.retry_at_ms;
}

std::uint64_t PictureBackoff::failures() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void PictureBackoff::failed(const std::string& uri, std::uint64_t now_ms) {
  std::lock_guard lock(mutex_);
  ++failed_;
  Failure& failure = failures_[uri];
  // The count before this failure sets the delay: the first waits `kFirstDelayMs`, the second
  // twice that, the fourth eight times. The limit of 7 keeps the shift in range however often a
  // URI fails, and `kLongestDelayMs` caps the result.
  const std::uint32_t doublings = std::min<std::uint32_t>(failure.count, 7);
  failure.count += 1;
  failure.retry_at_ms = now_ms + std::min(kFirstDelayMs << doublings, kLongestDelayMs);
}

void PictureBackoff::succeeded(const std::string& uri) {
  std::lock_guard lock(mutex_);
  failures_.erase(uri);
}

std::optional<std::string> PictureLookup::resolve(const std::string& uri) {
  // Recorded before any return, so cached, pending and held back URIs are all noted. A kept result
  // needs them to tell whether a later cache write concerns it.
  if (recorded_ != nullptr) {
    recorded_->push_back(uri);
  }
  if (auto cached = state_.mxc_thumbnails.find(uri); cached != state_.mxc_thumbnails.end()) {
    return cached->second;
  }
  if (state_.mxc_thumbnails_pending.contains(uri)) {
    return std::nullopt;
  }
  // A URI that never failed has retry time 0 and passes. One that is held back pulls `held_until_`
  // to the earliest retry, which limits how long a kept result may stand.
  if (const std::uint64_t retry_at = backoff_.retry_at(uri); retry_at > now_ms_) {
    held_until_ = std::min(held_until_, retry_at);
    return std::nullopt;
  }
  // Marking it pending here makes a second lookup of the same URI return above instead of queueing
  // it twice.
  state_.mxc_thumbnails_pending.insert(uri);
  fetches_.push_back(uri);
  return std::nullopt;
}

void KeptServerPictures::forget() {
  std::lock_guard lock(mutex_);
  servers_.clear();
}

std::uint64_t KeptServerPictures::looked_up() const {
  std::lock_guard lock(mutex_);
  return looked_up_;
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

void look_up_pictures(ServerEntry& server, PictureLookup& pictures) {
  if (const json* mxc = server_field(server, "avatarMxc"); mxc != nullptr && mxc->is_string()) {
    if (auto url = pictures.resolve(mxc->get_ref<const std::string&>())) {
      server.own["avatar"] = std::move(*url);
    }
  }
  add_entry_urls(server, "stickers", pictures);
  add_entry_urls(server, "emoji", pictures);
}

constexpr const char* kInputs[] = {"avatarMxc", "stickers", "emoji"};

bool has_input(const json& values) {
  return std::ranges::any_of(kInputs, [&](const char* key) { return values.contains(key); });
}

}  // namespace

void add_server_pictures(std::vector<ServerEntry>& servers, PictureLookup& pictures, KeptServerPictures& kept,
                         bool fetching) {
  // When another build holds the lock, this one does not wait: it looks everything up and leaves
  // the kept state untouched. `cache_seen_` does not move either, so the next build that gets the
  // lock still sees the writes made meanwhile.
  const std::unique_lock turn(kept.mutex_, std::try_to_lock);
  if (!turn.owns_lock()) {
    for (ServerEntry& server : servers) {
      look_up_pictures(server, pictures);
    }
    return;
  }
  const std::uint64_t build = ++kept.builds_;
  const std::uint64_t failures = pictures.failures();
  // The URIs written since the last build: only a server that looked one of them up looks again.
  const state::KeyChanges::Since written = pictures.cache_changes().since(kept.cache_seen_);
  const std::unordered_set<std::string_view> written_uris(written.keys.begin(), written.keys.end());
  // `everything` means the written keys cannot be relied on to name each change, so no result
  // counts as unwritten then.
  const auto unwritten = [&](const std::vector<std::string>& uris) {
    return !written.everything &&
           (written_uris.empty() ||
            std::ranges::none_of(uris, [&](const std::string& uri) { return written_uris.contains(uri); }));
  };
  KeptInOrder<KeptServerPictures::Kept>::Pass pass(kept.servers_);
  for (ServerEntry& server : servers) {
    const json* id = server_field(server, "id");
    if (!server.kept || has_input(server.own) || id == nullptr || !id->is_string()) {
      look_up_pictures(server, pictures);
      continue;
    }
    // A server's community keys are its own: pictures kept for them are the server's.
    KeptServerPictures::Kept& entry = pass.at(
        id->get_ref<const std::string&>(),
        [&](const KeptServerPictures::Kept& k) { return k.fields != nullptr && k.fields == server.kept; });
    // Only a server whose pictures come from its kept keys alone keeps them. Its listed keys are shared
    // from build to build: they are searched for pictures of their own only once they change.
    if (entry.listed != server.listed) {
      entry.listed = server.listed;
      entry.listed_has_input = server.listed && has_input(server.listed->values());
    }
    if (entry.listed_has_input) {
      // Build 0 marks the result as unusable. Should the listed keys later lose their pictures,
      // the server is looked up afresh instead of reusing what was found before.
      entry.build = 0;
      look_up_pictures(server, pictures);
      continue;
    }
    // The failure count matters for a URI that was pending at the last look: it set no retry time
    // in `until`, so its failing has to trigger a new look. At `now_ms` equal to `until` the
    // result lapses, the same moment at which `resolve` lets the URI through.
    const bool stays = entry.build != 0 && entry.fields == server.kept && entry.failures == failures &&
                       entry.fetching == fetching && pictures.now_ms() < entry.until && unwritten(entry.uris);
    if (!stays) {
      ++kept.looked_up_;
      pictures.watch();
      std::vector<std::string> uris;
      pictures.record(&uris);
      // A bare entry with only the kept keys, so that its `own` ends up holding nothing but the
      // pictures found and can be shared between builds.
      ServerEntry found{.own = json::object(), .kept = server.kept};
      look_up_pictures(found, pictures);
      pictures.record(nullptr);
      entry = {
          .listed = entry.listed,
          .fields = server.kept,
          .failures = failures,
          .uris = std::move(uris),
          .fetching = fetching,
          .until = pictures.held_until(),
          .found = found.own.empty() ? nullptr : std::make_shared<const KeptFields>(std::move(found.own))};
    }
    entry.build = build;
    server.pictures = entry.found;
  }
  // Moved on only after the servers were checked against the writes since the old value.
  kept.cache_seen_ = pictures.cache_changes().revision();
}

}  // namespace brelk::snapshot
