/*
 * Gives each room's message list as text and writes it again only when something it shows has
 * changed. room_texts learns from the cache's revision which rooms were written since its last
 * call, moves the entries that still stand into a new map and writes the others. Rooms with
 * pending sends bypass that map.
 */
#include "core/snapshot/kept_messages.h"

#include <set>

#include "core/snapshot/message_views.h"

namespace brelk::snapshot {
namespace {

// value_or returns a reference to its default, so this one has to outlive the call.
const std::vector<state::RoomReaction> kNoReactions;

template <typename Map>
const auto& value_or(const Map& map, const std::string& key, const typename Map::mapped_type& none) {
  const auto found = map.find(key);
  return found == map.end() ? none : found->second;
}

}  // namespace

void KeptMessages::forget() {
  rooms_.clear();
  own_user_id_.clear();
  cache_ = nullptr;
  cache_revision_ = 0;
}

// Another cache, or one whose count went back, shares no revisions with the one the lists were written from.
std::optional<std::set<std::string, std::less<>>> KeptMessages::written_rooms(const state::AppState& state) {
  const auto& cache = state.messages;
  const bool same_cache = cache_ == &cache && cache.revision() >= cache_revision_;
  // Asked with the old revision, so it must come before the two fields below are moved on.
  const state::KeyChanges::Since since = cache.written_since(cache_revision_);
  cache_ = &cache;
  cache_revision_ = cache.revision();
  if (!same_cache || since.everything) {
    // Stands for every room; an empty set would mean that none was written.
    return std::nullopt;
  }
  return std::set<std::string, std::less<>>(since.keys.begin(), since.keys.end());
}

std::shared_ptr<const std::string> KeptMessages::written(const state::AppState& state,
                                                         const std::string& room) {
  ++lists_written_;
  return std::make_shared<const std::string>(
      room_messages_text(room_message_views(state, room, own_user_id_)));
}

MessageTexts KeptMessages::room_texts(const state::AppState& state, const std::string& own_user_id) {
  if (own_user_id != own_user_id_) {
    forget();
    own_user_id_ = own_user_id;
  }
  const auto written_rooms = this->written_rooms(state);
  std::set<std::string, std::less<>> pending;
  for (const state::OutboxItem& item : state.outbox) {
    pending.insert(item.room);
  }
  MessageTexts texts;
  std::map<std::string, Room, std::less<>> kept;
  for (const auto& cached : state.messages) {
    const std::string& room = cached.first;
    if (pending.contains(room)) {
      continue;
    }
    const auto& reactions = value_or(state.room_reactions, room, kNoReactions);
    // Held by value, since the default is a temporary that ends with this statement.
    const std::uint64_t read_up_to = value_or(state.read_up_to, room, std::uint64_t{0});
    const auto found = rooms_.find(room);
    const bool same = found != rooms_.end() && written_rooms && !written_rooms->contains(room) &&
                      found->second.read_up_to == read_up_to && found->second.reactions == reactions;
    // Moving the node keeps the same text object, so earlier holders and this build share it.
    const auto at = same ? kept.insert(rooms_.extract(found)).position
                         : kept.emplace(room, Room{reactions, read_up_to, written(state, room)}).first;
    texts.emplace(room, at->second.text);
  }
  for (const std::string& room : pending) {
    // Not put into `kept`: once its sends are gone the room is written again, even if its cached
    // messages did not change.
    texts.emplace(room, written(state, room));
  }
  rooms_ = std::move(kept);
  return texts;
}

}  // namespace brelk::snapshot
