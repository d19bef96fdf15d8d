#include "core/chat/store_rooms.h"

#include "platform/matrix/client.h"
#include "platform/matrix/store/room_info.h"
#include "platform/matrix/sync_context.h"

namespace brelk::chat {
namespace {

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

std::shared_ptr<RoomDirectory> SessionStoreRooms::rooms(state::AppState& state) {
  if (!state.client || !state.client->sync_context()) {
    return nullptr;
  }
  return std::make_shared<StoreRooms>(state.client);
}

}  // namespace brelk::chat
