#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

  bool may_fetch(const std::string& uri, std::uint64_t now_ms) const;
  void failed(const std::string& uri, std::uint64_t now_ms);
  void succeeded(const std::string& uri);

 private:
  struct Failure {
    std::uint32_t count = 0;
    std::uint64_t retry_at_ms = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Failure> failures_;
};

// One build's look-ups in the picture cache (state lock held): a hit gives the data URL; a miss starts a
// fetch unless one runs or the URI's back-off lasts. `fetches` collects the URIs to fetch, each once.
class PictureLookup {
 public:
  PictureLookup(state::AppState& state, const PictureBackoff& backoff, std::uint64_t now_ms)
      : state_(state), backoff_(backoff), now_ms_(now_ms) {}

  std::optional<std::string> resolve(const std::string& uri);
  std::vector<std::string> take_fetches() { return std::move(fetches_); }

 private:
  state::AppState& state_;
  const PictureBackoff& backoff_;
  std::uint64_t now_ms_;
  std::vector<std::string> fetches_;
};

// `avatar` of each server with an `avatarMxc`, `url` of each sticker and emoji with an `mxc`, when cached.
void add_server_pictures(std::vector<ServerEntry>& servers, PictureLookup& pictures);

}  // namespace brelk::snapshot
