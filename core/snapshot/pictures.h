#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/snapshot/kept_in_order.h"
#include "core/snapshot/server_entry.h"
#include "core/state/app_state.h"

// The pictures of the snapshot (user, group and server avatars, stickers, emoji): one cache of data URLs
// in the state, one fetch per URI at a time, and a failed fetch tried again later.
namespace brelk::snapshot {

// When a picture whose fetch failed may be fetched again: 30 s after the first failure, twice as long
// after each further one, at most an hour.
class PictureBackoff {
 public:
  static constexpr std::uint64_t kFirstDelayMs = 30'000;
  static constexpr std::uint64_t kLongestDelayMs = 3'600'000;

  // When the URI may be fetched again; 0 when it may now.
  std::uint64_t retry_at(const std::string& uri) const;
  void failed(const std::string& uri, std::uint64_t now_ms);
  void succeeded(const std::string& uri);
  // Counts the failures so far.
  std::uint64_t failures() const;

 private:
  struct Failure {
    std::uint32_t count = 0;
    std::uint64_t retry_at_ms = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Failure> failures_;
  std::uint64_t failed_ = 0;
};

// One build's look-ups in the picture cache (state lock held): a hit gives the data URL; a miss starts a
// fetch unless one runs or the URI's back-off lasts. `fetches` collects the URIs to fetch, each once.
class PictureLookup {
 public:
  PictureLookup(state::AppState& state, const PictureBackoff& backoff, std::uint64_t now_ms)
      : state_(state), backoff_(backoff), now_ms_(now_ms) {}

  std::optional<std::string> resolve(const std::string& uri);
  std::vector<std::string> take_fetches() { return std::move(fetches_); }

  // What the answers are made of besides the time and the cache's URIs: the failed fetches.
  std::uint64_t failures() const { return backoff_.failures(); }
  const state::KeyChanges& cache_changes() const { return state_.mxc_thumbnails.changes(); }
  // From here on the URIs looked up go into `uris` as well; none: nowhere.
  void record(std::vector<std::string>* uris) { recorded_ = uris; }
  std::uint64_t now_ms() const { return now_ms_; }
  // The earliest time a URI that was looked up and held back by its back-off may be fetched; from
  // `watch()` on, none: the largest time.
  void watch() { held_until_ = kNever; }
  std::uint64_t held_until() const { return held_until_; }

 private:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};

  state::AppState& state_;
  const PictureBackoff& backoff_;
  std::uint64_t now_ms_;
  std::vector<std::string> fetches_;
  std::uint64_t held_until_ = kNever;
  std::vector<std::string>* recorded_ = nullptr;
};

// Each server's picture keys as a build found them, kept while the server's kept keys, the cache's entries
// of its URIs and the failed fetches stay and no back-off that held a fetch back has run out: a miss is
// looked up again only once something may have changed its answer. One build at a time uses it; a build that
// finds it in use looks every picture up.
class KeptServerPictures {
 public:
  KeptServerPictures() = default;
  KeptServerPictures(const KeptServerPictures&) = delete;
  KeptServerPictures& operator=(const KeptServerPictures&) = delete;

  void forget();
  // Servers whose pictures were looked up rather than kept.
  std::uint64_t looked_up() const;

 private:
  friend void add_server_pictures(std::vector<ServerEntry>&, PictureLookup&, KeptServerPictures&, bool);

  struct Kept {
    std::shared_ptr<const KeptFields> listed;  // the listed keys last searched for pictures; none hold none
    bool listed_has_input = false;             // they hold one: nothing of this server is kept
    std::shared_ptr<const KeptFields> fields;
    std::uint64_t failures = 0;
    std::vector<std::string> uris;  // looked up
    bool fetching = false;
    std::uint64_t until = 0;
    std::shared_ptr<const KeptFields> found;  // the picture keys; none when no picture is cached
    std::uint64_t build = 0;
  };

  mutable std::mutex mutex_;
  KeptInOrder<Kept> servers_;  // by server id
  std::uint64_t builds_ = 0;
  std::uint64_t looked_up_ = 0;
  std::uint64_t cache_seen_ = 0;  // the cache's revision as the last build looked
};

// `avatar` of each server with an `avatarMxc`, `url` of each sticker and emoji with an `mxc`, when cached;
// kept in `kept` for a build whose misses start fetches as `fetching` says. A server whose pictures come
// from its kept keys alone gets them as its shared `pictures`, the same from one build to the next while
// they stay; any other gets them in its own keys.
void add_server_pictures(std::vector<ServerEntry>& servers, PictureLookup& pictures, KeptServerPictures& kept,
                         bool fetching);

}  // namespace brelk::snapshot
