/*
 * Runs one scripted sign-in, awaiting one step after another. Without a login name it ends
 * silently; unreadable credentials, an unknown account or a refused login end it with one line and
 * no ready event. After the sign-in a failure is reported and the flow goes on.
 */
#include "app/program/lab_flow.h"

namespace brelk::app {

rt::Task<void> run_lab_flow(LabSteps& steps, LabArgs lab, bool share_audio) {
  if (!lab.lab_login) {
    co_return;
  }
  // Refers into `lab`, which the coroutine holds by value, so it stays valid across the awaits.
  const std::string& name = *lab.lab_login;
  auto credentials = steps.credentials();
  if (!credentials) {
    steps.line("lab: " + credentials.error().chain_text());
    co_return;
  }
  auto account = credentials->accounts.find(name);
  if (account == credentials->accounts.end()) {
    steps.line("lab: no account " + name);
    co_return;
  }
  // The account's key is the user name; its `user_id` plays no part.
  auto signed_in = co_await steps.log_in(credentials->homeserver, name, account->second.password);
  if (!signed_in) {
    steps.line("brelk: login failed: " + signed_in.error().chain_text());
    co_return;
  }
  auto device = co_await steps.device_id();
  steps.line("brelk: logged in as " + name + " device " + device);
  if (lab.lab_voice) {
    auto joined = co_await steps.join_voice(*lab.lab_voice);
    steps.line(joined ? std::string("brelk: voice joined")
                      : "brelk: voice join failed: " + joined.error().chain_text());
    // Tried even after a failed join, so the share reports its own error.
    if (lab.lab_share) {
      LabShare share;
      share.audio = share_audio;
      auto shared = co_await steps.share_screen(std::move(share));
      steps.line(shared ? std::string("brelk: screen share started")
                        : "brelk: screen share failed: " + shared.error().chain_text());
    }
  }
  steps.emit_ready();
}

}  // namespace brelk::app
