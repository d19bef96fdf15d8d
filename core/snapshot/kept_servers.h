#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/snapshot/channel_marks.h"
#include "core/snapshot/channels.h"
#include "core/snapshot/kept_in_order.h"
#include "core/snapshot/pictures.h"
#include "core/snapshot/rooms.h"
#include "core/snapshot/server_entry.h"
#include "core/snapshot/server_records.h"

namespace brelk::snapshot {

// What a server's list and entry show of the server's and its channels' rooms.
struct ServerPart {
  std::vector<const JoinedRoom*> channels;  // its channels, sorted
  ChannelList entries;  // theirs, in the categories assigned; voice ones as the calls stand
  std::shared_ptr<const KeptFields> listed;  // the server entry's keys its room and layout give
};

// Each server's part, kept from one build to the next while what it is made of stays: the server's room and
// layout as the kept reads hold them, and the rooms its children name. A part points into the rooms of the
// build that made or last kept it, which stay here until the next build's replace them, so a pointer that
// compares equal is the same room read. A server's layout is not read again by the build right after the one
// that kept it while its room was not written since. The voice channels' entries are made again when the
// calls or the own call change. One build at a time uses it; a build that finds it in use makes every part
// for itself.
class KeptServers {
 public:
  KeptServers() = default;
  KeptServers(const KeptServers&) = delete;
  KeptServers& operator=(const KeptServers&) = delete;

  // Drops everything kept, as when nobody is signed in any more.
  void forget();
  // Parts made so far rather than kept.
  std::uint64_t parts_made() const { return parts_made_; }
  // Server layouts asked of the account's reads so far rather than kept.
  std::uint64_t layouts_asked() const { return layouts_asked_; }
  // The servers' pictures as the last build found them.
  KeptServerPictures& pictures() { return pictures_; }
  // The servers' community keys as the last build made them.
  KeptServerRecords& records() { return records_; }
  // The channel lists' unread and notification marks as the last build made them.
  KeptChannelMarks& marks() { return marks_; }

 private:
  struct Kept {
    const JoinedRoom* server = nullptr;
    std::shared_ptr<const ServerLayout> layout;
    std::vector<const JoinedRoom*> children;
    ServerPart part;
    std::uint64_t walk = 0;
    std::uint64_t calls = 0;  // what the voice entries show: see `calls_`
  };

  // What the voice channels' entries are made of besides their rooms.
  struct CallsSeen {
    std::shared_ptr<const rooms::CallMembershipTable> table;
    std::string own_user_id;
    std::optional<std::string> current_voice_room;
    std::vector<std::string> call_participants;
    std::set<std::string> left_out;

    bool operator==(const CallsSeen&) const = default;
  };

 public:
  // One build's walk of the servers of `rooms`.
  class Walk {
   public:
    // `writes`: the rooms written since the last build began, as the account's source tells them.
    Walk(KeptServers& kept, std::shared_ptr<const ListedRooms> rooms, const ChannelContext& context,
         std::optional<AccountSource::BuildWrites> writes);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The part of `server` whose layout is `layout()` and whose children resolve to `children()` (null for a
    // child that is no channel), kept or made by `make(layout)`; a kept one's entries with the calls as they
    // are now by `with_calls`. The children are not resolved again among the rooms the last walk resolved
    // them in, nor the layout read again while the server's room was not written since the last walk.
    template <class Layout, class Children, class Make, class WithCalls>
    const ServerPart& part(const JoinedRoom& server, Layout&& layout, Children&& children, Make&& make,
                           WithCalls&& with_calls);
    // The servers among the rooms in their order, by `sort`: kept while the rooms are the last walk's.
    template <class Sort>
    const std::vector<const JoinedRoom*>& spaces(Sort&& sort);
    // The rooms no server lists and their entries, by `find` and `make`: kept while the rooms are the last
    // walk's and no part was made again (the entries while the calls stay too). Asked after every part.
    struct Others {
      std::vector<const JoinedRoom*> rooms;
      ChannelList entries;
    };
    template <class Find, class Make>
    const Others& others(Find&& find, Make&& make);

   private:
    Kept& slot(const JoinedRoom& server);

    std::unique_lock<std::mutex> turn_;
    KeptServers* kept_;                            // null when another build has it
    std::optional<KeptInOrder<Kept>::Pass> pass_;  // over the kept parts
    std::map<std::string, Kept> alone_;            // the parts of a walk that keeps nothing
    std::shared_ptr<const ListedRooms> rooms_;
    std::optional<AccountSource::BuildWrites> writes_;  // none when they do not follow the last walk's
    std::uint64_t walk_ = 0;
    std::uint64_t calls_ = 0;
    bool made_ = false;      // a part this walk
    bool resolved_ = false;  // the rooms are the last walk's
    std::vector<const JoinedRoom*> spaces_alone_;
    Others others_alone_;
  };

 private:
  std::mutex mutex_;
  KeptInOrder<Kept> parts_;                   // by server id
  std::shared_ptr<const ListedRooms> rooms_;  // of the last walk: what the parts point into
  AccountSource::BuildStamp last_{};          // of the last walk's build
  std::uint64_t walks_ = 0;
  std::uint64_t parts_made_ = 0;
  std::uint64_t layouts_asked_ = 0;
  // Counts the changes of what the voice entries are made of, as the last walk saw it.
  CallsSeen calls_seen_;
  std::uint64_t calls_ = 0;
  std::vector<const JoinedRoom*> spaces_;
  Walk::Others others_;
  std::uint64_t others_calls_ = 0;  // what the others' entries show
  KeptServerPictures pictures_;
  KeptServerRecords records_;
  KeptChannelMarks marks_;
};

template <class Layout, class Children, class Make, class WithCalls>
const ServerPart& KeptServers::Walk::part(const JoinedRoom& server, Layout&& layout, Children&& children,
                                          Make&& make, WithCalls&& with_calls) {
  Kept& kept = slot(server);
  // A layout is read from its server's room alone.
  const bool unwritten = kept.walk != 0 && writes_ && !writes_->rooms->contains(server.id);
  std::shared_ptr<const ServerLayout> now_layout = unwritten ? kept.layout : layout();
  if (!unwritten && kept_ != nullptr) {
    ++kept_->layouts_asked_;
  }
  // Among the last walk's rooms the children resolve as they did.
  bool stays = kept.walk != 0 && kept.server == &server && kept.layout == now_layout;
  if (!stays || !resolved_) {
    std::vector<const JoinedRoom*> now = children();
    stays = stays && kept.children == now;
    kept.children = std::move(now);
  }
  if (!stays) {
    kept.server = &server;
    kept.layout = std::move(now_layout);
    kept.part = make(*kept.layout);
    made_ = true;
    if (kept_ != nullptr) {
      ++kept_->parts_made_;
    }
  } else if (kept.calls != calls_) {
    kept.part.entries = with_calls(kept.part);
  }
  kept.walk = walk_;
  kept.calls = calls_;
  return kept.part;
}

template <class Sort>
const std::vector<const JoinedRoom*>& KeptServers::Walk::spaces(Sort&& sort) {
  if (kept_ == nullptr) {
    return spaces_alone_ = sort();
  }
  if (!resolved_) {
    kept_->spaces_ = sort();
  }
  return kept_->spaces_;
}

template <class Find, class Make>
const KeptServers::Walk::Others& KeptServers::Walk::others(Find&& find, Make&& make) {
  Others& others = kept_ != nullptr ? kept_->others_ : others_alone_;
  const bool stays = kept_ != nullptr && resolved_ && !made_;
  if (!stays) {
    others.rooms = find();
  }
  if (!stays || kept_ == nullptr || kept_->others_calls_ != calls_) {
    others.entries = make(others.rooms);
  }
  if (kept_ != nullptr) {
    kept_->others_calls_ = calls_;
  }
  return others;
}

}  // namespace brelk::snapshot
