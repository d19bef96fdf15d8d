/*
 * Changes and lists a room's pinned messages, which live in one state event holding the whole list
 * of ids. A change reads the current list, edits a copy and sends all of it back, so nothing is
 * sent when the list already fits. Listing takes ids from the stored state, fetches each event
 * from the server, and only then locks the app state to add what the cache knows. An event that
 * can't be read keeps its place in the list as a deleted placeholder.
 */
#include "core/chat/pins.h"

#include <algorithm>

#include "base/error/coded.h"
#include "base/records/event_id.h"
#include "base/text/json_read.h"
#include "core/chat/fetch_event.h"
#include "core/chat/fetched_events.h"
#include "core/chat/signed_in.h"
#include "core/snapshot/user_stub.h"
#include "core/state/message_json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/error.h"

namespace brelk::chat {
namespace {

constexpr const char* kPinnedType = "m.room.pinned_events";

std::vector<std::string> pinned_ids(const json& event) {
  return json_read::strings_of(json_read::at(event, "content", "pinned"));
}

// The stored list, else the server's (404: none).
rt::Task<Result<std::vector<std::string>>> current_pins(const std::shared_ptr<matrix::Client>& client,
                                                        RoomDirectory& rooms, const std::string& room) {
  if (auto stored = rooms.state_event(room, kPinnedType, "")) {
    co_return pinned_ids(*stored);
  }
  auto fetched = co_await client->get_state(room, kPinnedType, "");
  if (!fetched) {
    co_return fail(std::move(fetched.error()));
  }
  // The request worked but the state does not exist, which means no pins and not a failure.
  if (!*fetched) {
    co_return std::vector<std::string>{};
  }
  // The state endpoint answers the content alone.
  co_return json_read::strings_of(json_read::at(**fetched, "pinned"));
}

// The author stays empty, and `pinned_view` relies on that to make no user stub for it.
state::MessageRecord placeholder(const std::string& id) {
  return state::MessageRecord{.id = id, .deleted = true};
}

rt::Task<state::MessageRecord> pinned_record(std::shared_ptr<matrix::Client> client, std::string room,
                                             std::string id) {
  auto event = co_await fetch_room_event(client, room, id);
  if (!event || !event->is_object()) {
    co_return placeholder(id);
  }
  // The event goes through the batch conversion as a batch of one; an event that gives no message
  // there, whatever its type, becomes a placeholder too.
  auto batch = events_to_batch({*event});
  if (batch.messages.empty()) {
    co_return placeholder(id);
  }
  co_return std::move(batch.messages.front());
}

// The page's object of a pinned message with what the room's cache or its waiting edits know of it.
json pinned_view(state::AppState& state, const std::string& room, state::MessageRecord record) {
  if (!record.author.empty() && !state.profiles.contains(record.author)) {
    state.profiles.emplace(record.author, snapshot::user_stub(record.author));
  }
  if (auto cached = state.messages.find(room); cached != state.messages.end()) {
    auto same = std::ranges::find(cached->second, record.id, &state::MessageRecord::id);
    if (same != cached->second.end()) {
      // The cached copy wins for text, edit time and deletion, and the other fields stay as
      // fetched. Returning here means waiting edits are looked up only for messages outside the
      // cache.
      record.text = same->text;
      record.edited_ts = same->edited_ts;
      record.deleted = same->deleted;
      return state::message_json(record);
    }
  }
  if (auto edits = state.pending_edits.find(room); edits != state.pending_edits.end()) {
    if (auto edit = edits->second.find({record.id, record.author}); edit != edits->second.end()) {
      state::apply_message_edit(record, edit->second.first, edit->second.second);
    }
  }
  return state::message_json(record);
}

}  // namespace

// Both ids are checked before the first request, so a bad call costs no traffic. The list is read
// and written in separate requests, with no lock held between them.
rt::Task<Result<bool>> set_event_pinned(std::shared_ptr<matrix::Client> client,
                                        std::shared_ptr<RoomDirectory> rooms, std::string room,
                                        std::string event_id, bool on) {
  if (auto known = known_room(rooms, room); !known) {
    co_return fail(known.error());
  }
  if (!records::EventId::parse(event_id)) {
    co_return fail("bad event id");
  }
  const char* what = on ? "pin" : "unpin";
  auto pins = co_await current_pins(client, *rooms, room);
  if (!pins) {
    co_return fail(std::move(pins.error()).context(what));
  }
  auto found = std::ranges::find(*pins, event_id);
  // Pinning a pinned id and unpinning an absent one both make the two sides equal. Past this point
  // an unpin has a valid `found` to erase.
  if (on == (found != pins->end())) {
    co_return false;
  }
  if (on) {
    pins->push_back(event_id);
  } else {
    // Removes one entry: [a, b, a] without a becomes [b, a].
    pins->erase(found);
  }
  json content = {{"pinned", *pins}};
  auto sent = co_await client->send_state(room, kPinnedType, "", std::move(content));
  if (!sent) {
    co_return fail(std::move(sent.error()).context(what));
  }
  // A refused request still arrives as a response, so the status has to be checked apart from the
  // transport error above.
  if (sent->status < 200 || sent->status >= 300) {
    co_return fail(matrix::parse_matrix_error(*sent).to_error().context(what));
  }
  co_return true;
}

rt::Task<Result<void>> pin_message(EnvPtr env, std::string room, std::string event_id, bool on) {
  auto session = co_await signed_in(env);
  if (!session) {
    co_return fail(session.error());
  }
  if (auto parsed = parsed_room_id(room); !parsed) {
    co_return fail(parsed.error());
  }
  auto changed = co_await set_event_pinned(session->client, session->rooms, room, std::move(event_id), on);
  if (!changed) {
    co_return fail(ui_error_text(changed.error()));
  }
  co_await push_update(session->env);
  co_return Result<void>();
}

std::vector<std::string> pins_to_list(const std::vector<std::string>& pinned) {
  std::vector<std::string> listed;
  const std::size_t taken = std::min(pinned.size(), kPinsListed);
  for (std::size_t i = 0; i < taken; ++i) {
    // New pins are appended, so walking back from the end gives the newest first: of 60 entries,
    // indexes 59 down to 10 are taken.
    const std::string& id = pinned[pinned.size() - 1 - i];
    if (records::EventId::parse(id)) {
      listed.push_back(id);
    }
  }
  return listed;
}

rt::Task<Result<json>> list_pins(EnvPtr env, std::string room) {
  auto session = co_await signed_in_room(env, room);
  if (!session) {
    co_return fail(session.error());
  }
  std::vector<std::string> pinned;
  if (auto stored = session->rooms->state_event(room, kPinnedType, "")) {
    pinned = pinned_ids(*stored);
  }
  std::vector<state::MessageRecord> records;
  for (const std::string& id : pins_to_list(pinned)) {
    // Events are fetched one after another, which keeps the records in the order of the ids.
    records.push_back(co_await pinned_record(session->client, room, id));
  }
  json views = json::array();
  // The lock is taken after the last fetch, so the app state is not held during network waits.
  auto state = co_await env->brelk->lock();
  for (auto& record : records) {
    views.push_back(pinned_view(*state, room, std::move(record)));
  }
  co_return views;
}

}  // namespace brelk::chat
