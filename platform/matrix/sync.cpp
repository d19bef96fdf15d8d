/*
 * Takes a Matrix sync answer from request to handlers. request_sync refuses an answer without a
 * usable next_batch; Syncer::process then passes it through encryption, the store and the
 * handlers, in that order. An error from the first two ends processing there, so handlers do not
 * see an answer that was not stored. Decrypting happens in place after the store has the answer,
 * and the info on each decrypted event travels beside it in a map keyed by section, room and
 * index, which dispatch looks up again.
 */
#include "platform/matrix/sync.h"

#include "base/log/log.h"
#include "base/text/json_read.h"

namespace brelk::matrix {

namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::sync";

using json_read::at;

// The events of one part of a sync answer (a room's timeline, the answer's presence...).
template <class... Keys>
const json& events_of(const json& response, Keys... part) {
  return json_read::array_at(response, part..., "events");
}

// A room's timeline events, to change in place; none when the room has no such array.
json* timeline_events(json& room) {
  // The pointer leads into room itself, so writes through it change the answer. Replacing elements
  // keeps it valid; reassigning the timeline would not.
  if (!room.is_object())
    return nullptr;
  auto timeline = room.find("timeline");
  if (timeline == room.end() || !timeline->is_object())
    return nullptr;
  auto events = timeline->find("events");
  return events != timeline->end() && events->is_array() ? &*events : nullptr;
}

}  // namespace

void EventHandlers::add(EventKind kind, std::string type, EventHandler handler) {
  // A multimap keeps handlers with equal keys in the order they were added, and deliver calls them
  // in that order.
  handlers_.emplace(std::make_pair(kind, std::move(type)), std::move(handler));
}

void EventHandlers::deliver(const json& event, const EventContext& context) const {
  const std::string type = json_read::text_at(event, "type");
  // The server is outside our control: an event a handler cannot read is skipped, the rest of the answer
  // goes on, and the sync token still moves past it.
  try {
    // Handlers for the exact type run first, then those added for every type. The try encloses
    // both passes, so a json::exception from one handler also ends this event for the handlers
    // after it; an exception of another type leaves deliver and dispatch.
    for (const auto& key : {type, std::string()}) {
      auto [begin, end] = handlers_.equal_range({context.kind, key});
      for (auto it = begin; it != end; ++it)
        it->second(event, context);
      // An event with an empty type has met the catch-all handlers in the first pass; a second
      // would call them twice.
      if (type.empty())
        break;
    }
  } catch (const json::exception& error) {
    LOG_WARN("sync: skipped an event of unexpected shape ({} in {}): {}",
             json_read::text_at(event, "event_id"), context.room_id, error.what());
  }
}

void EventHandlers::dispatch(const json& response, const EncryptionInfos& encryption) const {
  const json& rooms = at(response, "rooms");
  struct Section {
    const char* name;
    const char* membership;
  };
  for (const auto& [name, membership] : {Section{"join", "join"}, Section{"invite", "invite"},
                                         Section{"knock", "knock"}, Section{"leave", "leave"}}) {
    const json& section = at(rooms, name);
    // items() also walks arrays, with indexes as keys, so without this test a section sent as [{}]
    // would pass for a room named "0".
    if (!section.is_object())
      continue;
    for (const auto& [room_id, room] : section.items()) {
      auto context = [&](EventKind kind) { return EventContext{kind, room_id, membership}; };
      for (const auto& event : events_of(room, "invite_state"))
        deliver(event, context(EventKind::stripped_state));
      for (const auto& event : events_of(room, "knock_state"))
        deliver(event, context(EventKind::stripped_state));
      // State goes before the timeline: it describes the room as of the timeline's start, and
      // timeline events may change it.
      for (const auto& event : events_of(room, "state"))
        deliver(event, context(EventKind::state));
      const json& timeline_list = events_of(room, "timeline");
      // The index is part of the key under which process filed the encryption info: the third
      // event of !a:x in join is looked up as {join, !a:x, 2}.
      for (std::size_t index = 0; index < timeline_list.size(); ++index) {
        EventContext timeline = context(EventKind::timeline);
        if (!encryption.empty()) {
          // The context points into the caller's map, so a handler that wants to keep the info
          // after the call must copy it.
          if (auto info = encryption.find(TimelinePlace{membership, room_id, index});
              info != encryption.end())
            timeline.encryption = &info->second;
        }
        deliver(timeline_list[index], timeline);
      }
      for (const auto& event : events_of(room, "ephemeral"))
        deliver(event, context(EventKind::ephemeral));
      for (const auto& event : events_of(room, "account_data")) {
        deliver(event, context(EventKind::room_account_data));
      }
    }
  }
  for (const auto& event : events_of(response, "account_data")) {
    deliver(event, EventContext{EventKind::global_account_data, "", ""});
  }
  for (const auto& event : events_of(response, "presence")) {
    deliver(event, EventContext{EventKind::presence, "", ""});
  }
  for (const auto& event : events_of(response, "to_device")) {
    deliver(event, EventContext{EventKind::to_device, "", ""});
  }
}

Syncer::Syncer(Client& client, SyncSink& sink, const EventHandlers& handlers, CryptoSeam* crypto)
    : client_(client), sink_(sink), handlers_(handlers), crypto_(crypto) {}

Task<Result<std::string>> Syncer::sync_once(SyncLoopOptions options, bool full_state) {
  auto since = sink_.since_token();
  if (!since)
    co_return fail(since.error().context("reading the sync token"));
  auto response = co_await request(*since, std::move(options), full_state);
  if (!response)
    co_return fail(response.error());
  co_return co_await process(*response);
}

Task<Result<json>> Syncer::request(std::optional<std::string> since, SyncLoopOptions options,
                                   bool full_state) {
  co_return co_await request_sync(client_, std::move(since), std::move(options), full_state);
}

Task<Result<json>> request_sync(Client& client, std::optional<std::string> since, SyncLoopOptions options,
                                bool full_state) {
  Client::SyncParams params;
  // The first sync has nothing to wait for.
  params.timeout = since ? options.timeout : std::chrono::milliseconds(0);
  params.since = std::move(since);
  params.filter = options.filter;
  params.set_presence = options.set_presence;
  params.full_state = full_state;
  auto response = co_await client.sync(std::move(params));
  if (!response)
    co_return fail(response.error());
  // process reads next_batch without testing it, so the check is here. contains() is false for an
  // answer that is no object, and it keeps operator[] from adding a null next_batch.
  if (!response->contains("next_batch") || !(*response)["next_batch"].is_string()) {
    co_return fail("the sync answer has no next_batch");
  }
  // Every later request carries the token; one too long to send would stop sync for good once stored.
  if (const auto length = (*response)["next_batch"].get_ref<const std::string&>().size();
      length > kMaxSyncTokenBytes) {
    co_return fail(fmt::format("the sync answer's next_batch is {} bytes long, more than the {} taken",
                               length, kMaxSyncTokenBytes));
  }
  co_return std::move(*response);
}

// Expects an answer that request_sync has checked. An error before apply_sync leaves the stored
// token alone, so a later sync starts from the same place and encryption may be handed the same
// device messages again.
Task<Result<std::string>> Syncer::process(json& response_json) {
  const json* response = &response_json;

  if (crypto_) {
    auto to_device = co_await crypto_->receive_to_device(events_of(*response, "to_device"));
    if (!to_device)
      co_return fail(to_device.error().context("handing over device messages"));
    auto devices = co_await crypto_->device_lists(json_read::array_at(*response, "device_lists", "changed"),
                                                  json_read::array_at(*response, "device_lists", "left"));
    if (!devices)
      co_return fail(devices.error().context("updating device lists"));
    // The const operator[] requires the key to exist, hence contains() first. An answer without
    // counts leads to no call.
    if (response->contains("device_one_time_keys_count")) {
      auto counts = co_await crypto_->one_time_key_counts((*response)["device_one_time_keys_count"]);
      if (!counts)
        co_return fail(counts.error());
    }
    // State is read before the timeline, so a newer setting in the timeline is reported last.
    // Without a state_key the event is an ordinary message of this type and must not set the
    // room's encryption.
    for (const auto& [room_id, room] : json_read::object_at(*response, "rooms", "join").items()) {
      for (const char* section : {"state", "timeline"}) {
        for (const auto& event : events_of(room, section)) {
          if (json_read::text_at(event, "type") != "m.room.encryption" || !event.contains("state_key"))
            continue;
          auto noted = co_await crypto_->room_encryption(room_id, json_read::object_at(event, "content"));
          if (!noted)
            co_return fail(noted.error());
        }
      }
    }
  }

  LOG_DEBUG("sync: encryption has the answer");
  // The token is saved with the data, so a restart resumes after exactly what was kept.
  if (auto applied = sink_.apply_sync(*response); !applied) {
    co_return fail(applied.error().context("storing the sync answer"));
  }
  LOG_DEBUG("sync: answer stored");
  if (!crypto_) {
    handlers_.dispatch(*response);
    co_return (*response)["next_batch"].get<std::string>();
  }
  // The stores keep the answer as it came; the handlers get it in place, with what the keys (including
  // those that came with this answer) open, rather than a copy of the whole answer.
  json& readable = response_json;
  EncryptionInfos infos;
  auto rooms = readable.find("rooms");
  // Invites and knocks carry stripped state rather than a timeline, so they have nothing to
  // decrypt here.
  for (const char* section : {"join", "leave"}) {
    if (rooms == readable.end() || !rooms->is_object())
      break;
    auto found = rooms->find(section);
    if (found == rooms->end() || !found->is_object())
      continue;
    for (auto& [room_id, room] : found->items()) {
      json* events = timeline_events(room);
      if (!events)
        continue;
      // Events are replaced one for one, so an index still names the same event when dispatch
      // reaches it.
      for (std::size_t index = 0; index < events->size(); ++index) {
        json& event = (*events)[index];
        if (json_read::text_at(event, "type") != "m.room.encrypted")
          continue;
        auto decrypted = co_await crypto_->decrypt_timeline_event(room_id, event);
        // An event that cannot be read stays m.room.encrypted and gets no entry in infos, so
        // handlers receive it with a null encryption.
        if (!decrypted)
          continue;
        infos[TimelinePlace{section, room_id, index}] = std::move(decrypted->encryption);
        event = std::move(decrypted->event);
      }
    }
  }
  LOG_DEBUG("sync: answer decrypted");
  handlers_.dispatch(readable, infos);
  LOG_DEBUG("sync: handlers have the answer");
  co_return (*response)["next_batch"].get<std::string>();
}

}  // namespace brelk::matrix
