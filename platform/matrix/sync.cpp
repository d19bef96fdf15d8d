#include "platform/matrix/sync.h"

namespace brelk::matrix {

namespace {

const json& events_of(const json& section) {
  static const json empty = json::array();
  if (!section.is_object())
    return empty;
  auto found = section.find("events");
  return found != section.end() && found->is_array() ? *found : empty;
}

const json& member(const json& object, const char* key) {
  static const json empty = json::object();
  if (!object.is_object())
    return empty;
  auto found = object.find(key);
  return found != object.end() ? *found : empty;
}

}  // namespace

void EventHandlers::add(EventKind kind, std::string type, EventHandler handler) {
  handlers_.emplace(std::make_pair(kind, std::move(type)), std::move(handler));
}

void EventHandlers::deliver(const json& event, const EventContext& context) const {
  const std::string type = event.is_object() ? event.value("type", "") : "";
  for (const auto& key : {type, std::string()}) {
    auto [begin, end] = handlers_.equal_range({context.kind, key});
    for (auto it = begin; it != end; ++it)
      it->second(event, context);
    if (type.empty())
      break;
  }
}

void EventHandlers::dispatch(const json& response) const {
  const json& rooms = member(response, "rooms");
  struct Section {
    const char* name;
    const char* membership;
  };
  for (const auto& [name, membership] : {Section{"join", "join"}, Section{"invite", "invite"},
                                         Section{"knock", "knock"}, Section{"leave", "leave"}}) {
    const json& section = member(rooms, name);
    if (!section.is_object())
      continue;
    for (const auto& [room_id, room] : section.items()) {
      auto context = [&](EventKind kind) { return EventContext{kind, room_id, membership}; };
      for (const auto& event : events_of(member(room, "invite_state")))
        deliver(event, context(EventKind::stripped_state));
      for (const auto& event : events_of(member(room, "knock_state")))
        deliver(event, context(EventKind::stripped_state));
      for (const auto& event : events_of(member(room, "state")))
        deliver(event, context(EventKind::state));
      for (const auto& event : events_of(member(room, "timeline"))) {
        EventContext timeline = context(EventKind::timeline);
        timeline.encrypted = event.is_object() && event.contains(kDecryptedMember);
        deliver(event, timeline);
      }
      for (const auto& event : events_of(member(room, "ephemeral")))
        deliver(event, context(EventKind::ephemeral));
      for (const auto& event : events_of(member(room, "account_data"))) {
        deliver(event, context(EventKind::room_account_data));
      }
    }
  }
  for (const auto& event : events_of(member(response, "account_data"))) {
    deliver(event, EventContext{EventKind::global_account_data, "", ""});
  }
  for (const auto& event : events_of(member(response, "presence"))) {
    deliver(event, EventContext{EventKind::presence, "", ""});
  }
  for (const auto& event : events_of(member(response, "to_device"))) {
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
  Client::SyncParams params;
  // The first sync has nothing to wait for.
  params.timeout = since ? options.timeout : std::chrono::milliseconds(0);
  params.since = std::move(since);
  params.filter = options.filter;
  params.set_presence = options.set_presence;
  params.full_state = full_state;
  auto response = co_await client_.sync(std::move(params));
  if (!response)
    co_return fail(response.error());
  if (!response->contains("next_batch") || !(*response)["next_batch"].is_string()) {
    co_return fail("the sync answer has no next_batch");
  }
  co_return std::move(*response);
}

Task<Result<std::string>> Syncer::process(json response_json) {
  const json* response = &response_json;

  if (crypto_) {
    auto to_device = co_await crypto_->receive_to_device(events_of(member(*response, "to_device")));
    if (!to_device)
      co_return fail(to_device.error().context("handing over device messages"));
    const json& lists = member(*response, "device_lists");
    auto devices = co_await crypto_->device_lists(member(lists, "changed"), member(lists, "left"));
    if (!devices)
      co_return fail(devices.error().context("updating device lists"));
    if (response->contains("device_one_time_keys_count")) {
      auto counts = co_await crypto_->one_time_key_counts((*response)["device_one_time_keys_count"]);
      if (!counts)
        co_return fail(counts.error());
    }
    const json& joined = member(member(*response, "rooms"), "join");
    if (joined.is_object()) {
      for (const auto& [room_id, room] : joined.items()) {
        for (const char* section : {"state", "timeline"}) {
          for (const auto& event : events_of(member(room, section))) {
            if (event.value("type", "") != "m.room.encryption" || !event.contains("state_key"))
              continue;
            auto noted = co_await crypto_->room_encryption(room_id, event.value("content", json::object()));
            if (!noted)
              co_return fail(noted.error());
          }
        }
      }
    }
  }

  // The token is saved with the data, so a restart resumes after exactly what was kept.
  if (auto applied = sink_.apply_sync(*response); !applied) {
    co_return fail(applied.error().context("storing the sync answer"));
  }
  handlers_.dispatch(*response);
  co_return (*response)["next_batch"].get<std::string>();
}

}  // namespace brelk::matrix
