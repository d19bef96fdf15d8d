/*
 * Takes a signed-in client to a running session in a fixed order: handlers, one quick sync, a
 * snapshot of the stored rooms, the tasks, then the snapshot and the saved status written into the
 * state. The handlers get the sending end of an unbounded channel whose receiver is handed to the
 * event pump only after the first sync, so earlier events wait in it. The state lock is taken in
 * short scopes and let go before syncs, the snapshot and requests to the server.
 */
#include "core/session/start_session.h"

#include <fstream>
#include <sstream>

#include "base/error/coded.h"
#include "base/log/log.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/session/client_event_pump.h"
#include "core/session/handlers.h"
#include "core/session/live_handlers.h"
#include "core/session/new_sign_in.h"
#include "core/session/partner_trust.h"
#include "core/session/quick_sync.h"
#include "core/state/connection_status.h"
#include "core/state/outbox_commands.h"
#include "platform/matrix/store/room_info.h"
#include "platform/matrix/sync_context.h"

namespace brelk::session {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::session";
constexpr const char* kVoiceRoomType = "org.zorv.brelk.voice";

// What the stores say of the joined rooms, read before the state lock is taken.
struct JoinedRooms {
  // Kept apart so that start_session can drop their unread entries; such a room never appears in
  // notifications.
  std::set<std::string> voice;
  std::map<std::string, std::uint32_t> notifications;  // rooms with a count above 0
  std::set<std::string> marked_unread;
  std::map<std::string, double> favourites;
  std::map<std::string, std::uint64_t> cleared;
};

// The store keeps the content; the mark is its "ts".
std::optional<std::uint64_t> cleared_mark(const std::optional<json>& content) {
  // {"ts": 1234} gives 1234; a negative or missing "ts" gives no mark, so the room gets no entry
  // in cleared.
  return content ? json_read::nonneg_i64_at(*content, "ts") : std::nullopt;
}

JoinedRooms read_joined_rooms(matrix::Client& client) {
  JoinedRooms joined;
  auto sync = client.sync_context();
  const std::string me = client.user_id().value_or("");
  // Without stores or a readable room list the snapshot is empty, and the start goes on without
  // it.
  if (!sync) {
    return joined;
  }
  auto& store = sync->stores().state();
  auto rooms = store.rooms("join");
  if (!rooms) {
    return joined;
  }
  for (const auto& record : *rooms) {
    auto info = matrix::store::room_info(store, record.room_id, me);
    // A room whose info can't be read, or is absent, is skipped alone; the others still count.
    if (!info || !*info) {
      continue;
    }
    const auto& room = **info;
    // The type is tested before the count, so a voice room's notifications are dropped here. Its
    // unread mark, favourite order and cleared mark are still read below.
    if (room.room_type == kVoiceRoomType) {
      joined.voice.insert(room.room_id);
    } else if (room.notification_count > 0) {
      // The count is a signed 64-bit number already known to be above 0, so capping it at
      // 4294967295 keeps the cast from wrapping.
      joined.notifications[room.room_id] = static_cast<std::uint32_t>(
          std::min<std::int64_t>(room.notification_count, std::numeric_limits<std::uint32_t>::max()));
    }
    if (room.marked_unread) {
      joined.marked_unread.insert(room.room_id);
    }
    // A favourite tag without a numeric order is left out, as there is no position to keep for it.
    if (const json& order = json_read::at(room.tags, "m.favourite", "order"); order.is_number()) {
      joined.favourites[room.room_id] = order.get<double>();
    }
    if (auto content = store.account_data("org.zorv.brelk.cleared", room.room_id); content) {
      if (auto mark = cleared_mark(*content)) {
        joined.cleared[room.room_id] = *mark;
      }
    }
  }
  return joined;
}

// No path, a file that won't open and an empty file all mean "online". Surrounding white space
// goes, so " invisible \n" reads as "invisible" and matches the exact comparison in start_session.
std::string read_status(const state::SessionHost& host) {
  auto path = host.account.status_file_path();
  if (!path) {
    return "online";
  }
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    return "online";
  }
  std::stringstream text;
  text << file.rdbuf();
  if (text.str().empty()) {
    return "online";
  }
  return std::string(text::trim_white_space(text.str()));
}

}  // namespace

rt::Task<records::Rules> load_notify_rules(matrix::Client& client) {
  std::optional<json> content;
  // A failed request and an account without this entry both fall through to the copy in the local
  // store.
  if (auto fetched = co_await client.account_data("org.zorv.brelk.notify"); fetched && *fetched) {
    content = std::move(**fetched);
  }
  if (!content) {
    if (auto sync = client.sync_context()) {
      if (auto stored = sync->stores().state().account_data("org.zorv.brelk.notify"); stored && *stored) {
        content = std::move(**stored);
      }
    }
  }
  if (!content) {
    co_return records::Rules{};
  }
  auto rules = records::read_value<records::Rules>(*content);
  // Content that doesn't parse as rules counts as no rules, so the caller has no error to handle.
  co_return rules ? std::move(*rules) : records::Rules{};
}

rt::Task<void> run_notify_rules_task(state::Brelk brelk, rt::UnboundedReceiver<records::Rules> rules,
                                     std::shared_ptr<const state::SessionHost> host) {
  while (auto next = co_await rules.receive()) {
    {
      auto locked = co_await brelk->lock();
      // An unchanged rule set costs neither a badge update nor a publish; leaving the scope by
      // continue also releases the lock.
      if (locked->notify_rules.rules() == next->rooms) {
        continue;
      }
      locked->notify_rules = std::move(next->rooms);
      host->shell.update_unread_badge(*locked);
    }
    // Outside the lock's scope, so the state isn't held while the publish is awaited.
    co_await host->publisher.publish();
  }
}

rt::Task<std::expected<records::SessionStart, std::string>> start_session(
    state::Brelk brelk, std::shared_ptr<matrix::Client> client, SessionDeps deps) {
  auto& host = deps.host;
  rt::Clock& clock = deps.clock;
  auto [events, receiver] = rt::unbounded<state::ClientEvent>();
  auto tasks = std::make_shared<state::SessionTasks>(deps.executor);
  const std::string user_id = client->user_id().value_or("");
  const std::string device_id = client->session() ? client->session()->device_id : "";
  {
    auto locked = co_await brelk->lock();
    // Set before the handlers exist and before the first sync, so invites that sync brings already
    // meet the user's policy.
    host->people.set_invite_policy(user_id, locked->ui_prefs.invites);
  }
  const HandlerContext context{client, events, host, tasks, clock};
  register_chat_handlers(context);
  {
    auto locked = co_await brelk->lock();
    locked->session_started_ms = state::now_ms(clock.system_now());
  }
  register_live_handlers(context);
  register_verification_and_typing_handlers(context);
  register_room_marks_handlers(context);
  {
    auto locked = co_await brelk->lock();
    locked->client_events = events;
  }

  // Runs after these handlers are registered, so they see what it brings, and before the state
  // holds the client or the tasks, so a failed start leaves neither there.
  if (auto first = co_await quick_sync(*client); !first) {
    // Nothing of the session starts; the handlers go with the client.
    tasks->end();
    if (auto sync = client->sync_context()) {
      sync->close();
    }
    co_return std::unexpected(ui_error_text(first.error()));
  }
  LOG_DEBUG("session: first sync done");
  // Read before the tasks start: the first publish they ask for reads every room of the store too, and
  // the two would take turns at it.
  const JoinedRooms joined = read_joined_rooms(*client);
  LOG_DEBUG("session: joined rooms read");
  const std::string recovery = co_await host->account.recovery_state_text(client);

  {
    auto locked = co_await brelk->lock();
    locked->client = client;
    // Tasks of a session still in the state are ended before their handle is overwritten; the
    // comparison keeps this start from ending its own.
    if (locked->session_tasks && locked->session_tasks != tasks) {
      locked->session_tasks->end();
    }
    locked->session_tasks = tasks;
    // Before the event pump starts: its first save of a still empty outbox would delete the saved file.
    if (locked->outbox_files->load(user_id, device_id, locked->outbox) > 0) {
      // Queued items turn to sending and their ids come back for delivery; failed ones stay failed
      // and are not handed over.
      if (auto ids = state::flush_outbox(*locked); !ids.empty()) {
        deps.messages->deliver_outbox(brelk, std::move(ids));
      }
    }
  }
  tasks->spawn(run_client_event_pump(brelk, std::move(receiver), host, deps.messages), "client event pump");
  host->people_tasks.start_people_tasks(brelk, client, tasks);
  tasks->spawn(host->invites.run_invites_task(brelk), "invites");
  register_reaction_handlers(context);

  LOG_DEBUG("session: tasks started");
  auto rules = co_await load_notify_rules(*client);
  {
    auto locked = co_await brelk->lock();
    // Stored before the handler is registered, so this first set can't overwrite a newer one that
    // came through the channel.
    locked->notify_rules = rules.rooms;
  }
  auto [rules_sender, rules_receiver] = rt::unbounded<records::Rules>();
  register_notify_rules_handler(*client, std::move(rules_sender));
  tasks->spawn(run_notify_rules_task(brelk, std::move(rules_receiver), host), "notification rules");
  tasks->spawn(host->mutes.run_mute_expiry_task(brelk), "mute expiry");

  if (auto sync = client->sync_context()) {
    tasks->spawn(run_room_activity_task(sync->subscribe_room_updates(), events, clock), "room activity");
  }
  state::SyncTask live = spawn_live_task(*tasks, client, events, host, clock, deps.supervisor);
  spawn_live_user_task(*tasks, client, events);
  spawn_partner_trust_task(*tasks, brelk, client, host->publisher);

  {
    auto locked = co_await brelk->lock();
    if (locked->session_started_ms == 0) {
      locked->session_started_ms = state::now_ms(clock.system_now());
    }
    locked->sync_status = state::plain_status("online");
    // The earlier supervisor is stopped before its handle is replaced; otherwise it would go on
    // syncing beside the new one.
    if (locked->sync_task) {
      locked->sync_task->task.abort();
    }
    locked->sync_task = live;
    for (const auto& room : joined.voice) {
      locked->unread.erase(room);
    }
    for (const auto& [room, count] : joined.notifications) {
      auto& unread = locked->unread[room];
      // The pump has been running since the snapshot and may have counted further, so the larger
      // number wins: 2 in the snapshot and 3 in the state stay 3, while 2 and 0 give 2.
      unread.count = std::max(unread.count, count);
    }
    host->shell.update_unread_badge(*locked);
    host->shell.refresh_tray(*locked);
  }
  tasks->spawn(deps.upkeep->run_session_upkeep(brelk), "session upkeep");

  const std::string status = read_status(*host);
  std::shared_ptr<matrix::Client> current;
  {
    auto locked = co_await brelk->lock();
    locked->own_status = status;
    if (locked->sync_task) {
      // The supervisor shares this flag and reads it at the start of each round, so a round
      // already under way keeps the presence it was sent with.
      locked->sync_task->invisible->store(status == "invisible");
    }
    // Taken from the state and not from the parameter, so no presence is set once the state has no
    // client. The copy keeps the client alive through the request made outside the lock.
    current = locked->client;
  }
  if (current) {
    (void)co_await host->people.set_presence_status(current, status);
  }
  LOG_DEBUG("session: presence set");

  {
    auto locked = co_await brelk->lock();
    // Checked again because the presence request ran without the lock; a state that lost its
    // client meanwhile gets no room marks.
    if (locked->client) {
      for (const auto& [room, order] : joined.favourites) {
        locked->favourite_order[room] = order;
      }
      // Replaces the whole map, unlike the favourites, which are merged room by room.
      locked->cleared_at = joined.cleared;
      for (const auto& room : joined.marked_unread) {
        auto& unread = locked->unread[room];
        // A mark without counted messages shows as 1, while a count of 5 stays 5.
        unread.count = std::max<std::uint32_t>(unread.count, 1);
      }
    }
  }
  co_return records::SessionStart{.user_id = user_id, .recovery = recovery};
}

}  // namespace brelk::session
