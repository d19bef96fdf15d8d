#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/snapshot/channels.h"
#include "core/snapshot/rooms.h"

namespace brelk::snapshot {

// What a server's list and entry show of the server's and its channels' rooms.
struct ServerPart {
  std::vector<const JoinedRoom*> channels;  // its channels, sorted
  std::vector<ChannelEntry> entries;  // theirs, in the categories assigned; voice ones as of their making
  nlohmann::json own;                 // the server entry's keys its room and layout give
};

// Each server's part, kept from one build to the next while what it is made of stays: the server's room and
// layout as the kept reads hold them, and the rooms its children name. A part points into the rooms of the
// build that made or last kept it, which stay here until the next build's replace them, so a pointer that
// compares equal is the same room read. One build at a time uses it; a build that finds it in use makes
// every part for itself.
class KeptServers {
 public:
  KeptServers() = default;
  KeptServers(const KeptServers&) = delete;
  KeptServers& operator=(const KeptServers&) = delete;

  // Drops everything kept, as when nobody is signed in any more.
  void forget();
  // Parts made so far rather than kept.
  std::uint64_t parts_made() const { return parts_made_; }

 private:
  struct Kept {
    const JoinedRoom* server = nullptr;
    std::shared_ptr<const ServerLayout> layout;
    std::vector<const JoinedRoom*> children;
    ServerPart part;
    std::uint64_t walk = 0;
  };

 public:
  // One build's walk of the servers of `rooms`.
  class Walk {
   public:
    Walk(KeptServers& kept, std::shared_ptr<const ListedRooms> rooms);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The part of `server` whose children resolve to `children` (null for a child that is no channel),
    // kept or made by `make`.
    template <class Make>
    const ServerPart& part(const JoinedRoom& server, const std::shared_ptr<const ServerLayout>& layout,
                           std::vector<const JoinedRoom*> children, Make&& make);

   private:
    Kept& slot(const std::string& server_id);

    std::unique_lock<std::mutex> turn_;
    KeptServers* kept_;                  // null when another build has it
    std::map<std::string, Kept> alone_;  // the parts of a walk that keeps nothing
    std::shared_ptr<const ListedRooms> rooms_;
    std::uint64_t walk_ = 0;
  };

 private:
  std::mutex mutex_;
  std::map<std::string, Kept, std::less<>> parts_;
  std::shared_ptr<const ListedRooms> rooms_;  // of the last walk: what the parts point into
  std::uint64_t walks_ = 0;
  std::uint64_t parts_made_ = 0;
};

template <class Make>
const ServerPart& KeptServers::Walk::part(const JoinedRoom& server,
                                          const std::shared_ptr<const ServerLayout>& layout,
                                          std::vector<const JoinedRoom*> children, Make&& make) {
  Kept& kept = slot(server.id);
  if (kept.walk == 0 || kept.server != &server || kept.layout != layout || kept.children != children) {
    kept.server = &server;
    kept.layout = layout;
    kept.children = std::move(children);
    kept.part = make();
    if (kept_ != nullptr) {
      ++kept_->parts_made_;
    }
  }
  kept.walk = walk_;
  return kept.part;
}

}  // namespace brelk::snapshot
