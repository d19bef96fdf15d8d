#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "core/state/session_hooks.h"
#include "platform/matrix/client.h"

namespace brelk::session {

struct SupervisorOptions {
  std::chrono::milliseconds request_timeout{30'000};  // long-poll of a round after a success
  std::chrono::milliseconds grace{15'000};            // a round is abandoned after timeout + grace
  std::chrono::milliseconds slow_margin{8'000};       // a round longer than timeout + margin is slow
};

struct SyncErrorClass {
  std::string kind;  // session_ended, offline, server_down
  bool soft_logout = false;
};

// A rejected access token ends the session; every other failure is the network's ("offline") or the
// server's ("server_down"). A failure at the local router's proxy is judged by the path it uses.
SyncErrorClass classify_sync_error(const Error& error, bool soft_logout, const state::SessionHost& host);

// Starts the sync supervisor as a task of the session: one sync round after another, publishing the
// connection status as `Connection` client events, backing off after failures until the wait ends or
// the returned handle's `wake` is called.
state::SyncTask spawn_live_task(state::SessionTasks& tasks, std::shared_ptr<matrix::Client> client,
                                state::ClientEventSender events,
                                std::shared_ptr<const state::SessionHost> host, rt::Clock& clock,
                                SupervisorOptions options = {});

}  // namespace brelk::session
