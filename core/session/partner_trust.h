#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/state/app_state.h"
#include "core/state/session_hooks.h"
#include "core/state/session_tasks.h"
#include "platform/matrix/device_updates.h"

namespace brelk::session {

// What the watch of the direct-chat partners' identities needs.
struct PartnerTrust {
  // Whose own keys changing (a new user-signing key) changes every answer.
  std::string own_user_id;
  // The partners of the account's direct chats.
  std::function<rt::Task<std::set<std::string>>()> partners;
  // Whether this account's user-signing key vouches for the user; nothing when that cannot be told now.
  std::function<rt::Task<std::optional<bool>>(std::string)> vouched;
  // `verified_users` changed; the page should see it.
  std::function<void()> changed;
};

// Keeps the state's `verified_users` to the partners this account vouches for: each partner is asked once
// at the start, and again whenever a keys query brings their keys anew, as a new signature on their master
// key (ours among them) does; after missed updates or a change of the account's own keys every partner is
// asked again. Ends with the updates.
rt::Task<void> run_partner_trust_task(state::Brelk brelk, matrix::DeviceUpdateReceiver updates,
                                      PartnerTrust trust);

// Starts the watch for the client's session; nothing starts without encryption.
rt::TaskHandle spawn_partner_trust_task(state::SessionTasks& tasks, state::Brelk brelk,
                                        const std::shared_ptr<matrix::Client>& client,
                                        state::Publisher& publisher);

}  // namespace brelk::session
