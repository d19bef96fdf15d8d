#pragma once

#include <memory>
#include <set>
#include <string>

#include "core/session/handlers.h"
#include "core/state/session_tasks.h"
#include "platform/matrix/device_updates.h"

namespace brelk::session {

// Sends `NewSignIn` for each device of the own account that the device-list updates list for the first
// time and `known` does not hold yet; ends when the updates end.
rt::Task<void> run_new_sign_in_task(matrix::DeviceUpdateReceiver updates, ClientEventSender events,
                                    std::string user_id, std::set<std::string> known);

// Starts the session's watch for new sign-ins to the own account, seeded with the devices the encryption
// store already lists and this device. Nothing starts when the session runs without encryption.
rt::TaskHandle spawn_live_user_task(state::SessionTasks& tasks, const std::shared_ptr<matrix::Client>& client,
                                    ClientEventSender events);

}  // namespace brelk::session
