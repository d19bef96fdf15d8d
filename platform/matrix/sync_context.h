#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/async_mutex.h"
#include "base/runtime/broadcast.h"
#include "base/runtime/thread_name.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/matrix/sync.h"

namespace brelk::matrix {

// A room's new timeline in one sync answer.
struct RoomTimelineUpdate {
  std::vector<json> events;
  bool limited = false;
  std::optional<std::string> prev_batch;
};

// What one processed sync answer brought for rooms: the item of the room-update broadcast. Timeline
// events are as the handlers saw them (decrypted where the keys allowed).
struct RoomUpdates {
  std::map<std::string, RoomTimelineUpdate> joined;  // by room id
  std::map<std::string, RoomTimelineUpdate> left;
  std::vector<std::string> invited;
};

// Moves the timelines out of a processed answer rather than copying them: the answer is done with.
RoomUpdates take_room_updates(json& response);

class AskedSync;

using RoomUpdateReceiver = rt::BroadcastReceiver<std::shared_ptr<const RoomUpdates>>;

// The sync side of a signed-in client: its stores, its encryption, the handlers registered on it and
// the broadcast of room updates.
class SyncContext {
 public:
  // Room updates a receiver may fall behind by before it loses the oldest.
  static constexpr std::size_t kRoomUpdateCapacity = 64;

  explicit SyncContext(std::shared_ptr<store::AccountStores> stores,
                       std::shared_ptr<CryptoSeam> crypto = nullptr);

  store::AccountStores& stores() { return *stores_; }
  std::shared_ptr<store::AccountStores> shared_stores() const { return stores_; }
  // The device's end-to-end encryption; null when the session runs without it.
  const std::shared_ptr<CryptoSeam>& crypto() const { return crypto_; }

  // Safe while syncs run; applies from the next answer processed.
  void add_handler(EventKind kind, std::string type, EventHandler handler);
  // Drops every handler with what it holds.
  void clear_handlers();

  // Runs the registered handlers over an answer without storing it (for tests of handlers).
  void dispatch(const json& response, const EncryptionInfos& encryption = {}) const {
    handlers()->dispatch(response, encryption);
  }

  RoomUpdateReceiver subscribe_room_updates();
  // Ends the room-update broadcast and drops the handlers: the session using this client is over.
  void close();

  // The answer of a first sync asked before this context existed: the next sync_once from no token
  // processes it instead of asking again. Dropped when the store holds a token by then.
  void hand_over_first_sync(std::shared_ptr<AskedSync> asked);

  // One sync request from the stored token and its processing. Requests may overlap; answers are
  // processed one at a time, and an answer to a token that another answer has replaced meanwhile is
  // dropped, so no event reaches the handlers twice. Returns the stored token after it.
  Task<Result<std::string>> sync_once(Client& client, SyncLoopOptions options);

 private:
  std::shared_ptr<const EventHandlers> handlers() const;

  std::shared_ptr<store::AccountStores> stores_;
  std::shared_ptr<CryptoSeam> crypto_;
  mutable std::mutex handlers_mutex_;
  std::mutex asked_mutex_;
  std::shared_ptr<AskedSync> asked_first_;
  std::shared_ptr<const EventHandlers> handlers_ = std::make_shared<EventHandlers>();
  rt::AsyncMutex<bool> processing_;
  rt::BroadcastSender<std::shared_ptr<const RoomUpdates>> updates_{kRoomUpdateCapacity};
  // Frees the last processed answer: a large account's first one takes a quarter of a second to free,
  // which the sign-in need not wait for.
  rt::NamedThread releaser_;
};

}  // namespace brelk::matrix
