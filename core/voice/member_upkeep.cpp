/*
 * Keeps the member's call membership alive in the room state for as long as its task runs. At the
 * start it tries to lower the power level needed for the membership event; then a loop publishes
 * the membership when it is due and keeps a delayed leave armed on the server, which empties the
 * membership if the restarts stop coming. Mute, live and camera state are read from shared flags
 * at each publish, and a raised refresh makes the next publish due at once.
 */
#include "core/voice/member_upkeep.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log/log.h"
#include "base/runtime/uncancelled.h"
#include "core/rooms/store_state.h"
#include "core/state/app_state.h"
#include "core/voice/call_member.h"
#include "core/voice/room_lookup.h"
#include "platform/matrix/client.h"
#include "platform/matrix/sync_context.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
using nlohmann::json;

// Due times are looked at once per cycle, so they round up to the next pass: with instant
// requests, 300 s is acted on at 304 s and a 30 s retry at 32 s.
constexpr auto kRefresh = std::chrono::seconds(300);
constexpr auto kRetry = std::chrono::seconds(30);
constexpr auto kCycle = std::chrono::seconds(8);
// In milliseconds, as the delay parameter takes it. It must stay well above the cycle: a restart
// every 8 s leaves 12 s for a slow request before the leave fires.
constexpr std::string_view kLeaveDelay = "20000";

// Missing keys, a `levels` that is no object and values that are not integers all give the
// fallback; a level written as the string "10" counts as absent.
std::int64_t level_of(const json& levels, std::string_view key, std::int64_t fallback) {
  const json& value = levels.is_object() && levels.contains(key) ? levels[std::string(key)] : json();
  return value.is_number_integer() ? value.get<std::int64_t>() : fallback;
}

// The room's creator: its create event's sender, its named creator or one of its additional creators.
bool is_creator(const json& create, const std::string& user_id) {
  if (!create.is_object()) {
    return false;
  }
  if (create.value("sender", json()) == user_id) {
    return true;
  }
  const json content = create.value("content", json::object());
  if (!content.is_object()) {
    return false;
  }
  if (content.value("creator", json()) == user_id) {
    return true;
  }
  const json more = content.value("additional_creators", json());
  return more.is_array() && std::ranges::find(more, json(user_id)) != more.end();
}

// Holds the loop's state between passes: when the membership is next due and which delayed leave
// this keeper armed.
class Keeper {
 public:
  explicit Keeper(MemberUpkeep upkeep) : u_(std::move(upkeep)) {}

  rt::Task<void> run() {
    // Done before the first publish, since ordinary members' membership events are refused while
    // the level is too high. An error here is dropped and the loop starts anyway.
    if (knows_joined_room(*u_.client, u_.room_id)) {
      auto allowed = co_await ensure_call_member_allowed(u_.client, u_.room_id);
      if (allowed && *allowed) {
        LOG_INFO("call.member allowed for members in {}", u_.room_id);
      }
    }
    // Due immediately, so the first pass publishes before it arms the delayed leave.
    next_refresh_ = u_.clock.now();
    for (;;) {
      if (u_.clock.now() >= next_refresh_) {
        co_await publish();
      }
      co_await keep_delayed_leave();
      // Ends after 8 s or earlier on a refresh; only the refresh brings the next publish forward.
      auto woken = co_await rt::with_timeout(u_.clock, kCycle, u_.refresh.wait(), "cycle");
      if (woken) {
        next_refresh_ = u_.clock.now();
      }
    }
  }

 private:
  rt::Task<void> publish() {
    const CallMemberExtras extras{u_.muted->load(), u_.live->load(), u_.camera->load(), u_.joined_at};
    // Taken before the send, so the time a slow request needs counts towards the interval.
    const auto started = u_.clock.now();
    // A leave aborts the keeper: a write already on its way is awaited, so the leave cannot overtake it.
    auto published = co_await rt::run_to_completion(send_membership(extras));
    if (published) {
      LOG_INFO("call.member: in call (mic off: {})", extras.muted);
      next_refresh_ = started + kRefresh;
    } else {
      LOG_WARN("call.member: {}", published.error().chain_text());
      next_refresh_ = started + kRetry;
    }
  }

  rt::Task<Result<void>> send_membership(CallMemberExtras extras) {
    auto session = u_.client->session();
    if (!session || !knows_joined_room(*u_.client, u_.room_id)) {
      co_return fail("unknown room " + u_.room_id);
    }
    const auto content =
        call_member_content(session->device_id, u_.sfu_url, state::now_ms(u_.clock.system_now()), extras);
    auto sent =
        co_await u_.client->send_state(u_.room_id, std::string(kCallMemberType),
                                       call_member_state_key(session->user_id, session->device_id), content);
    if (!sent) {
      co_return fail(std::move(sent.error()).context("call.member"));
    }
    // An HTTP error status arrives as an ordinary answer, so it is turned into a failure here;
    // otherwise `publish` would wait 300 s instead of 30 s.
    if (sent->status < 200 || sent->status > 299) {
      co_return fail(Error("HTTP " + std::to_string(sent->status) + " " + sent->reason_or_default())
                         .context("call.member"));
    }
    co_return Result<void>{};
  }

  rt::Task<void> keep_delayed_leave() {
    std::optional<std::string> stale;
    // An id from an earlier pass only needs its countdown restarted. When that fails, the id is
    // kept as stale and a new delayed leave is registered below.
    if (own_delay_id_) {
      auto restarted = co_await u_.client->update_delayed_event(*own_delay_id_, "restart");
      if (restarted) {
        co_return;
      }
      stale = own_delay_id_;
    }
    // Awaited to its answer like the membership: an unknown delayed leave would empty a later call's.
    auto registered = co_await rt::run_to_completion(register_delayed_leave());
    // `own_delay_id_` keeps its old value here, so the next pass tries the restart again before
    // registering anew.
    if (!registered) {
      LOG_DEBUG("{}", registered.error().chain_text());
      co_return;
    }
    u_.delayed_leave_id->set(*registered);
    own_delay_id_ = *registered;
    if (stale) {
      // The restart failed, so the old delayed leave may still be armed, or may have fired already and
      // emptied the membership: cancel it if it can be, and write the membership again at once.
      (void)co_await u_.client->update_delayed_event(*stale, "cancel");
      // Written only after the cancel: an old leave still armed could otherwise fire later and
      // empty the fresh membership.
      co_await publish();
    }
  }

  rt::Task<Result<std::string>> register_delayed_leave() {
    auto session = u_.client->session();
    if (!session || session->access_token.empty()) {
      co_return fail("no token");
    }
    // The leave is an empty object under the same type and state key as the membership, so it
    // replaces that membership when it fires. The delay parameter makes the server hold it back
    // instead of applying it now.
    auto request = matrix::client_request("PUT",
                                          {"rooms", u_.room_id, "state", std::string(kCallMemberType),
                                           call_member_state_key(session->user_id, session->device_id)},
                                          json::object());
    request.query.emplace_back("org.matrix.msc4140.delay", std::string(kLeaveDelay));
    auto answer = co_await u_.client->send(std::move(request));
    if (!answer) {
      co_return fail(std::move(answer.error()));
    }
    // Parsing without exceptions: a body that is not JSON is no object, so it ends in the error
    // below, like an answer without a string `delay_id`.
    const json body = json::parse(answer->body, nullptr, false);
    const json& id = body.is_object() && body.contains("delay_id") ? body["delay_id"] : json();
    if (answer->status >= 200 && answer->status <= 299 && id.is_string()) {
      co_return id.get<std::string>();
    }
    std::string reason(http::canonical_reason(answer->status));
    const json& errcode = body.is_object() && body.contains("errcode") ? body["errcode"] : json();
    co_return fail("delayed leave not supported: HTTP " + std::to_string(answer->status) + " " +
                   (reason.empty() ? std::string("<unknown status code>") : reason) + " " +
                   (errcode.is_string() ? errcode.get<std::string>() : std::string()));
  }

  MemberUpkeep u_;
  rt::Clock::TimePoint next_refresh_{};
  std::optional<std::string> own_delay_id_;
};

}  // namespace

// The keeper lives in this coroutine's frame, and its loop has no exit of its own, so the task
// runs until it is cancelled.
rt::Task<void> run_member_upkeep(MemberUpkeep upkeep) {
  Keeper keeper(std::move(upkeep));
  co_await keeper.run();
}

// Gives true only when a change was sent and accepted. False means there was nothing to do or no
// right to do it: no levels event, members already allowed, no user id, or too low a level.
rt::Task<Result<bool>> ensure_call_member_allowed(std::shared_ptr<matrix::Client> client,
                                                  std::string room_id) {
  auto levels = co_await client->get_state(room_id, "m.room.power_levels", "");
  if (!levels) {
    co_return fail(std::move(levels.error()));
  }
  if (!*levels) {
    co_return false;
  }
  json content = **levels;
  const std::string type(kCallMemberType);
  const std::int64_t members = level_of(content, "users_default", 0);
  const json events = content.value("events", json::object());
  // The event's own entry wins over `state_default`, and 50 applies when both are absent. With an
  // empty levels event, members have 0 and need 50, so a change is due; once the entry is 0, the
  // next call stops here.
  const std::int64_t needed = level_of(events, type, level_of(content, "state_default", 50));
  if (members >= needed) {
    co_return false;
  }
  // Only who may change the levels tries to: anyone else would send a change the server refuses.
  const auto own = client->user_id();
  if (!own) {
    co_return false;
  }
  // A user without an entry of their own has the members' default level.
  const std::int64_t own_level = level_of(content.value("users", json::object()), *own, members);
  const std::int64_t to_change =
      level_of(events, "m.room.power_levels", level_of(content, "state_default", 50));
  if (own_level < to_change) {
    // A creator may go on despite a low listed level: in room version 12 creators outrank every
    // level and are not listed under `users`, so the comparison alone would turn them away.
    auto sync = client->sync_context();
    const rooms::StateEvent create =
        sync ? rooms::StoreState(sync->stores().state()).state_event(room_id, "m.room.create", "") : nullptr;
    if (!create || !is_creator(*create, *own)) {
      co_return false;
    }
  }
  // Indexing a missing key inserts null, so this covers an absent `events` as well as one of the
  // wrong type.
  if (!content["events"].is_object()) {
    content["events"] = json::object();
  }
  content["events"][type] = 0;
  // A state event replaces the previous one whole, so the full content read above goes back with
  // just this entry changed; sending the entry alone would drop every other level.
  auto sent = co_await client->send_state(room_id, "m.room.power_levels", "", content);
  if (!sent) {
    co_return fail(std::move(sent.error()));
  }
  if (sent->status < 200 || sent->status > 299) {
    co_return fail("power levels: HTTP " + std::to_string(sent->status));
  }
  co_return true;
}

}  // namespace brelk::voice
