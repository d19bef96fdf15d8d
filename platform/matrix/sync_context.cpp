/*
 * Runs the syncs of a signed-in client, which may overlap. sync_once reads the stored token, takes
 * an answer asked for earlier or requests one, and then, one caller at a time, checks that the
 * token has not moved, processes the answer and broadcasts its timelines. The handler set is
 * replaced rather than changed, so a running sync keeps the one it started with.
 */
#include "platform/matrix/sync_context.h"

#include "base/text/json_read.h"
#include "platform/matrix/asked_sync.h"
#include "platform/matrix/paging_token.h"

namespace brelk::matrix {

namespace {

RoomTimelineUpdate take_timeline(json& room) {
  const json& timeline = json_read::object_at(room, "timeline");
  RoomTimelineUpdate update;
  update.limited = json_read::is_true(timeline, "limited");
  update.prev_batch = paging_token_at(timeline, "prev_batch");
  // This also guards the next step: operator[] would add missing keys, or throw on a room that is
  // a string.
  if (json_read::array_at(timeline, "events").empty()) {
    return update;
  }
  json& events = room["timeline"]["events"];  // an array of events, as checked above
  update.events.reserve(events.size());
  for (json& event : events) {
    update.events.push_back(std::move(event));
  }
  return update;
}

}  // namespace

RoomUpdates take_room_updates(json& response) {
  RoomUpdates updates;
  auto section = [&](const char* name) -> json* {
    if (!json_read::at(response, "rooms", name).is_object()) {
      return nullptr;
    }
    return &response["rooms"][name];
  };
  if (json* joined = section("join")) {
    for (auto& [room_id, room] : joined->items()) {
      updates.joined.emplace(room_id, take_timeline(room));
    }
  }
  if (json* left = section("leave")) {
    for (auto& [room_id, room] : left->items()) {
      updates.left.emplace(room_id, take_timeline(room));
    }
  }
  if (const json* invited = section("invite")) {
    for (const auto& [room_id, room] : invited->items()) {
      updates.invited.push_back(room_id);
    }
  }
  return updates;
}

SyncContext::SyncContext(std::shared_ptr<store::AccountStores> stores, std::shared_ptr<CryptoSeam> crypto)
    : stores_(std::move(stores)), crypto_(std::move(crypto)), processing_(false) {}

void SyncContext::add_handler(EventKind kind, std::string type, EventHandler handler) {
  std::lock_guard lock(handlers_mutex_);
  auto next = std::make_shared<EventHandlers>(*handlers_);
  next->add(kind, std::move(type), std::move(handler));
  handlers_ = std::move(next);
}

void SyncContext::clear_handlers() {
  // Declared before the lock, so the old set is released after the mutex is: a captured object's
  // destructor may then call back into this class.
  std::shared_ptr<const EventHandlers> dropped;
  std::lock_guard lock(handlers_mutex_);
  dropped = std::exchange(handlers_, std::make_shared<EventHandlers>());
}

std::shared_ptr<const EventHandlers> SyncContext::handlers() const {
  std::lock_guard lock(handlers_mutex_);
  return handlers_;
}

RoomUpdateReceiver SyncContext::subscribe_room_updates() {
  return updates_.subscribe();
}

void SyncContext::close() {
  updates_.close();
  clear_handlers();
}

void SyncContext::hand_over_first_sync(std::shared_ptr<AskedSync> asked) {
  std::lock_guard lock(asked_mutex_);
  asked_first_ = std::move(asked);
}

Task<Result<std::string>> SyncContext::sync_once(Client& client, SyncLoopOptions options) {
  auto since = stores_->since_token();
  if (!since) {
    co_return fail(since.error().context("reading the sync token"));
  }
  std::shared_ptr<AskedSync> asked;
  {
    std::lock_guard lock(asked_mutex_);
    // Taken out under the lock, so of two overlapping calls just one gets it. It is used up even
    // if it is then dropped or fails.
    asked = std::exchange(asked_first_, nullptr);
  }
  if (asked && asked->since() != *since) {
    asked.reset();  // asked from another token: it does not follow the stored one
  }
  // Syncer holds a reference to the set; this pointer keeps it alive if clear_handlers replaces it
  // meanwhile.
  auto handlers = this->handlers();
  Syncer syncer(client, *stores_, *handlers, crypto_.get());
  Result<json> response;
  if (asked) {
    response = co_await asked->answer();
  } else {
    response = co_await syncer.request(*since, std::move(options));
  }
  if (!response) {
    co_return fail(response.error());
  }
  auto guard = co_await processing_.lock();
  auto stored = stores_->since_token();
  if (!stored) {
    co_return fail(stored.error().context("reading the sync token"));
  }
  const std::string next = (*response)["next_batch"].get<std::string>();
  // Say two syncs start from s1 and the first stores s2: the second finds s2 instead of s1 and
  // drops its answer. An answer whose next_batch is already the stored token is skipped too.
  if (*stored != *since || *stored == next) {
    // Another answer was processed meanwhile; the next request goes on from where it ended.
    co_return stored->value_or(next);
  }
  json answer = std::move(*response);
  auto processed = co_await syncer.process(answer);
  if (!processed) {
    co_return fail(processed.error());
  }
  // Comes after process, because it moves the events out of the answer and leaves nulls behind.
  updates_.send(std::make_shared<const RoomUpdates>(take_room_updates(answer)));
  releaser_ = rt::NamedThread(
      "brelk-sync-free", [](json) {}, std::move(answer));
  co_return *processed;
}

}  // namespace brelk::matrix
