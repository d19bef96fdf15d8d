/*
 * Answers questions about rooms from the local state store of one client. Each query looks the
 * store up anew through the client's sync context, so nothing is cached between calls. Without a
 * client or sync context the answer is false, nullopt or an empty list, which a caller cannot tell
 * from a real "no".
 */
#include "core/chat/store_rooms.h"

#include "core/rooms/levels.h"
#include "core/rooms/store_state.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store/room_info.h"
#include "platform/matrix/sync_context.h"

namespace brelk::chat {
namespace {

// The pointer is borrowed: nothing returned here keeps the store alive, so callers use it within
// the one query and don't keep it.
matrix::store::StateStore* state_store(const std::shared_ptr<matrix::Client>& client) {
  auto sync = client ? client->sync_context() : nullptr;
  return sync ? &sync->stores().state() : nullptr;
}

}  // namespace

bool StoreRooms::knows_room(const std::string& room_id) {
  auto* store = state_store(client_);
  if (store == nullptr) {
    return false;
  }
  auto room = store->room(room_id);
  // Two layers: the outer test is for the lookup, the inner for a record inside it. The outer test
  // alone would accept a room the store has no record of.
  return room && room->has_value();
}

std::optional<std::string> StoreRooms::display_name(const std::string& room_id) {
  auto* store = state_store(client_);
  const auto me = client_ ? client_->user_id() : std::nullopt;
  if (store == nullptr || !me) {
    return std::nullopt;
  }
  auto info = matrix::store::room_info(*store, room_id, *me);
  if (!info || !*info) {
    return std::nullopt;
  }
  auto name = matrix::store::display_name(*store, **info, *me);
  return name ? std::optional(*name) : std::nullopt;
}

bool StoreRooms::is_direct(const std::string& room_id) {
  auto* store = state_store(client_);
  if (store == nullptr) {
    return false;
  }
  return matrix::store::marked_direct(*store, room_id);
}

bool StoreRooms::marked_unread(const std::string& room_id) {
  auto* store = state_store(client_);
  const auto me = client_ ? client_->user_id() : std::nullopt;
  if (store == nullptr || !me) {
    return false;
  }
  auto info = matrix::store::room_info(*store, room_id, *me);
  return info && *info && (*info)->marked_unread;
}

std::optional<std::string> StoreRooms::membership(const std::string& room_id) {
  auto* store = state_store(client_);
  if (store == nullptr) {
    return std::nullopt;
  }
  return rooms::StoreState(*store).membership(room_id);
}

bool StoreRooms::has_tag(const std::string& room_id, const std::string& tag) {
  auto* store = state_store(client_);
  const auto me = client_ ? client_->user_id() : std::nullopt;
  if (store == nullptr || !me) {
    return false;
  }
  auto info = matrix::store::room_info(*store, room_id, *me);
  // Tags that are not a JSON object count as no tags.
  return info && *info && (*info)->tags.is_object() && (*info)->tags.contains(tag);
}

std::optional<json> StoreRooms::state_event(const std::string& room_id, const std::string& type,
                                            const std::string& state_key) {
  auto* store = state_store(client_);
  if (store == nullptr) {
    return std::nullopt;
  }
  auto event = rooms::StoreState(*store).state_event(room_id, type, state_key);
  // Copies the event, so the answer doesn't depend on the store's own object.
  return event ? std::optional<json>(*event) : std::nullopt;
}

std::vector<std::string> StoreRooms::outranking_creators(const std::string& room_id) {
  auto* store = state_store(client_);
  if (store == nullptr) {
    return {};
  }
  rooms::StoreState state(*store);
  // A room whose creators don't outrank its levels gives an empty list here, even though it has
  // creators.
  if (!rooms::creators_outrank_levels(state, room_id)) {
    return {};
  }
  return rooms::room_creators(state, room_id);
}

std::shared_ptr<RoomDirectory> SessionStoreRooms::rooms(state::AppState& state) {
  if (!state.client || !state.client->sync_context()) {
    return nullptr;
  }
  // Makes a new directory on each call, sharing ownership of the client, so it stays usable after
  // the state lets go of that client.
  return std::make_shared<StoreRooms>(state.client);
}

}  // namespace brelk::chat
