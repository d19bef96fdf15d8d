/*
 * Keeps a session syncing in a loop of rounds, each under a deadline, and reports the connection
 * as events. A timeout or an error counts as a failure and waits out a back-off, success resets
 * the count, and a rejected token ends the loop. The handle given to the caller shares two atomics
 * and the retry signal with the supervisor, so presence, the last sync time and an early retry
 * need no lock.
 */
#include "core/session/sync_supervisor.h"

#include <fmt/format.h>

#include "base/log/log.h"
#include "base/runtime/notify.h"
#include "base/text/text.h"
#include "core/state/connection_status.h"
#include "platform/matrix/error.h"
#include "platform/matrix/sync_context.h"

namespace brelk::session {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::sync";
constexpr std::size_t kDetailChars = 300;

using std::chrono::duration_cast;
using std::chrono::milliseconds;

struct Supervisor {
  std::shared_ptr<matrix::Client> client;
  state::ClientEventSender events;
  rt::Notify retry;
  std::shared_ptr<std::atomic<std::uint64_t>> last_sync_ms;
  std::shared_ptr<std::atomic<bool>> invisible;
  std::shared_ptr<const state::SessionHost> host;
  rt::Clock& clock;
  SupervisorOptions options;

  // Starts empty, so the first successful round is published whatever its state.
  std::string last_state{};
  // Failures in a row; sets both the length of the back-off and the timeout of the next request.
  std::uint32_t failures = 0;

  void publish(records::SyncStatus status) {
    last_state = status.state;
    events.send(state::ConnectionEvent{std::move(status)});
  }

  rt::Task<Result<std::string>> one_sync() {
    auto sync = client->sync_context();
    if (!sync) {
      co_return fail("the client has no stores");
    }
    matrix::SyncLoopOptions sync_options;
    // After a failure the server is asked to answer at once, so a restored connection shows
    // without waiting out a long-poll.
    sync_options.timeout = failures == 0 ? options.request_timeout : milliseconds(0);
    if (invisible->load()) {
      sync_options.set_presence = "offline";
    }
    // An answer of a shape no reader expected costs that answer, never the supervisor.
    try {
      co_return co_await sync->sync_once(*client, std::move(sync_options));
    } catch (const nlohmann::json::exception& error) {
      co_return fail(std::string("sync: unreadable answer: ") + error.what());
    }
  }

  // Waits out the back-off, or less when a retry is asked for.
  rt::Task<void> back_off() {
    const auto wait = state::sync_backoff(failures);
    (void)co_await rt::with_timeout(clock, wait, retry.wait(), "");
  }

  // Counts the failure first, so the first one is attempt 1 and retry_in_ms comes from the same
  // count that back_off uses next. Call it once for each failed round, before back_off.
  records::SyncStatus failure_status(std::string kind, std::string detail) {
    ++failures;
    records::SyncStatus status;
    status.state = std::move(kind);
    status.retry_in_ms =
        static_cast<std::uint64_t>(duration_cast<milliseconds>(state::sync_backoff(failures)).count());
    status.attempt = failures;
    status.detail = std::move(detail);
    return status;
  }

  rt::Task<void> run() {
    // The whole round gets longer than the long-poll it contains: 30 s with 10 s of grace would
    // give 40 s, also named in the message.
    const auto deadline = options.request_timeout + options.grace;
    const std::string no_answer = fmt::format(
        "sync: no response in {} s", std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
    for (;;) {
      const auto start = clock.now();
      // The outer result tells whether the deadline passed, the inner one whether the sync itself
      // worked.
      auto round = co_await rt::with_timeout(clock, deadline, one_sync(), no_answer);
      if (!round) {
        // A timed-out round never reaches classify_sync_error, which nudges the router for other
        // failures, so it is done here.
        host->router.nudge_router();
        publish(failure_status("offline", no_answer));
        co_await back_off();
        continue;
      }
      if (!*round) {
        const Error& error = round->error();
        auto kind = classify_sync_error(error, client->soft_logged_out(), *host);
        // Cut by Unicode scalars and not bytes, so the limit can't split a character.
        std::string detail(text::first_scalars(error.chain_text(), kDetailChars));
        // Asking again with a rejected token can't help, so this is neither counted nor retried;
        // the loop ends after its last event.
        if (kind.kind == "session_ended") {
          records::SyncStatus ended = state::plain_status("session_ended");
          ended.detail = std::move(detail);
          ended.soft_logout = kind.soft_logout;
          publish(std::move(ended));
          LOG_WARN("sync: session ended (soft_logout={})", kind.soft_logout);
          co_return;
        }
        publish(failure_status(std::move(kind.kind), std::move(detail)));
        co_await back_off();
        continue;
      }
      failures = 0;
      last_sync_ms->store(state::now_ms(clock.system_now()));
      // With a 30 s request timeout and a 5 s margin, a round of 36 s is slow and one of exactly
      // 35 s is online.
      const bool slow = clock.now() - start > options.request_timeout + options.slow_margin;
      std::string now_state = slow ? "slow" : "online";
      // Only a change is sent. A failure has set last_state to its own kind, so the next success
      // differs and is published.
      if (now_state != last_state) {
        publish(state::plain_status(std::move(now_state)));
      }
    }
  }
};

// Owns the supervisor in its own coroutine frame; run, a member coroutine, holds only a plain this
// and would not keep the object alive.
rt::Task<void> run_sync_supervisor(std::shared_ptr<Supervisor> supervisor) {
  co_await supervisor->run();
}

}  // namespace

SyncErrorClass classify_sync_error(const Error& error, bool soft_logout, const state::SessionHost& host) {
  // Tested before the router is nudged, as a rejected token says nothing against the route.
  if (auto answer = matrix::matrix_error_in(error); answer && answer->errcode == "M_UNKNOWN_TOKEN") {
    return {"session_ended", soft_logout};
  }
  host.router.nudge_router();
  if (const auto* failure = std::get_if<TransportFailure>(error.kind());
      failure != nullptr && failure->at_proxy) {
    // A failure at the proxy is named after the current route; without a label it is classified by
    // the error like any other.
    if (auto label = host.router.current_route_label(); !label.empty()) {
      return {state::classify_route_label(label), false};
    }
  }
  return {state::classify_network_error(error), false};
}

state::SyncTask spawn_live_task(state::SessionTasks& tasks, std::shared_ptr<matrix::Client> client,
                                state::ClientEventSender events,
                                std::shared_ptr<const state::SessionHost> host, rt::Clock& clock,
                                SupervisorOptions options) {
  state::SyncTask handle;
  auto supervisor = std::make_shared<Supervisor>(Supervisor{.client = std::move(client),
                                                            .events = std::move(events),
                                                            .retry = {},
                                                            .last_sync_ms = handle.last_sync_ms,
                                                            .invisible = handle.invisible,
                                                            .host = std::move(host),
                                                            .clock = clock,
                                                            .options = options});
  // Copies the retry signal while supervisor is still valid, as the next line moves the pointer
  // away.
  handle.wake = [retry = supervisor->retry] { retry.notify(); };
  handle.task = tasks.spawn(run_sync_supervisor(std::move(supervisor)), "sync supervisor");
  return handle;
}

}  // namespace brelk::session
