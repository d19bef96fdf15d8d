/*
 * Answers questions about a room from the client's synced state, without asking the server. Each
 * function fetches the sync context anew and has its own answer for when there is none: not
 * joined, no event, or encrypted.
 */
#include "core/voice/room_lookup.h"

#include "core/rooms/people.h"
#include "core/rooms/store_state.h"
#include "platform/matrix/client.h"
#include "platform/matrix/sync_context.h"

namespace brelk::voice {

bool knows_joined_room(matrix::Client& client, const std::string& room_id) {
  auto sync = client.sync_context();
  return sync && rooms::StoreState(sync->stores().state()).membership(room_id) == "join";
}

rooms::StateEvent stored_state_event(matrix::Client& client, const std::string& room_id,
                                     const std::string& type, const std::string& state_key) {
  auto sync = client.sync_context();
  if (!sync) {
    return nullptr;
  }
  return rooms::StoreState(sync->stores().state()).state_event(room_id, type, state_key);
}

bool stored_room_encrypted(matrix::Client& client, const std::string& room_id) {
  auto sync = client.sync_context();
  if (!sync) {
    // With no state to read, the room counts as encrypted, so that missing data is never taken for
    // an unencrypted room.
    return true;
  }
  rooms::StoreState state(sync->stores().state());
  return rooms::room_encrypted(state, room_id);
}

}  // namespace brelk::voice
