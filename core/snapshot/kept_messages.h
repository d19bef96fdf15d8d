#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/snapshot/snapshot_record.h"
#include "core/state/app_state.h"

namespace brelk::snapshot {

// Each room's `messages` list as written text, kept from one build to the next while what it shows stays:
// the room's cached messages (unwritten since, by the cache's count of writes), its reactions and its read
// marker. A room with pending sends is written anew by every build (they are few, and their progress moves
// on meanwhile). Used with the state lock held, which orders the builds that share one.
class KeptMessages {
 public:
  KeptMessages() = default;
  KeptMessages(const KeptMessages&) = delete;
  KeptMessages& operator=(const KeptMessages&) = delete;

  // Every room with cached messages or pending sends. Rooms gone from the state are not kept past it.
  MessageTexts room_texts(const state::AppState& state, const std::string& own_user_id);
  // Room lists written so far rather than kept.
  std::uint64_t lists_written() const { return lists_written_; }
  // Drops everything kept, as when nobody is signed in any more.
  void forget();

 private:
  struct Room {
    std::vector<state::RoomReaction> reactions;
    std::uint64_t read_up_to = 0;
    std::shared_ptr<const std::string> text;
  };

  std::shared_ptr<const std::string> written(const state::AppState& state, const std::string& room);
  // The rooms whose cached messages were written since the last call; all when any may have been.
  std::optional<std::set<std::string, std::less<>>> written_rooms(const state::AppState& state);

  std::string own_user_id_;
  const state::WrittenMap<std::vector<state::MessageRecord>>* cache_ = nullptr;  // the lists' source
  std::uint64_t cache_revision_ = 0;
  std::map<std::string, Room, std::less<>> rooms_;
  std::uint64_t lists_written_ = 0;
};

}  // namespace brelk::snapshot
