#include "platform/matrix/sync_context.h"

namespace brelk::matrix {

namespace {

RoomTimelineUpdate timeline_of(const json& room) {
  RoomTimelineUpdate update;
  if (!room.is_object() || !room.contains("timeline") || !room["timeline"].is_object()) {
    return update;
  }
  const json& timeline = room["timeline"];
  if (auto events = timeline.find("events"); events != timeline.end() && events->is_array()) {
    update.events.assign(events->begin(), events->end());
  }
  update.limited = timeline.value("limited", false) == true;
  if (auto prev = timeline.find("prev_batch"); prev != timeline.end() && prev->is_string()) {
    update.prev_batch = prev->get<std::string>();
  }
  return update;
}

}  // namespace

RoomUpdates room_updates_of(const json& response) {
  RoomUpdates updates;
  if (!response.is_object() || !response.contains("rooms") || !response["rooms"].is_object()) {
    return updates;
  }
  const json& rooms = response["rooms"];
  auto section = [&](const char* name) -> const json* {
    auto found = rooms.find(name);
    return found != rooms.end() && found->is_object() ? &*found : nullptr;
  };
  if (const json* joined = section("join")) {
    for (const auto& [room_id, room] : joined->items()) {
      updates.joined.emplace(room_id, timeline_of(room));
    }
  }
  if (const json* left = section("leave")) {
    for (const auto& [room_id, room] : left->items()) {
      updates.left.emplace(room_id, timeline_of(room));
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

Task<Result<std::string>> SyncContext::sync_once(Client& client, SyncLoopOptions options) {
  auto since = stores_->since_token();
  if (!since) {
    co_return fail(since.error().context("reading the sync token"));
  }
  auto handlers = this->handlers();
  Syncer syncer(client, *stores_, *handlers, crypto_.get());
  auto response = co_await syncer.request(*since, std::move(options));
  if (!response) {
    co_return fail(response.error());
  }
  auto guard = co_await processing_.lock();
  auto stored = stores_->since_token();
  if (!stored) {
    co_return fail(stored.error().context("reading the sync token"));
  }
  const std::string next = (*response)["next_batch"].get<std::string>();
  if (*stored != *since || *stored == next) {
    // Another answer was processed meanwhile; the next request goes on from where it ended.
    co_return stored->value_or(next);
  }
  auto updates = std::make_shared<const RoomUpdates>(room_updates_of(*response));
  auto processed = co_await syncer.process(std::move(*response));
  if (!processed) {
    co_return fail(processed.error());
  }
  updates_.send(updates);
  co_return *processed;
}

}  // namespace brelk::matrix
