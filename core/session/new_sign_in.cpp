/*
 * Watches the device-list updates of the signed-in account and sends an event for each device id
 * it has not met before. `spawn_live_user_task` subscribes and starts `watch_own_devices`, which
 * fills the set of known ids and then hands over to the loop in `run_new_sign_in_task`. From then
 * on that set belongs to the loop alone.
 */
#include "core/session/new_sign_in.h"

#include "base/log/log.h"
#include "platform/matrix/encryption.h"

namespace brelk::session {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::live";

// The own devices the store lists now, then the task; the subscription is taken first so that no
// update falls between the read and the watch.
rt::Task<void> watch_own_devices(std::weak_ptr<matrix::Encryption> encryption,
                                 matrix::DeviceUpdateReceiver updates, ClientEventSender events,
                                 std::string user_id, std::string device_id) {
  std::set<std::string> known;
  // The encryption is held only inside this block. Holding it through the endless loop would keep
  // it alive, and the watch could not end with it.
  if (auto live = encryption.lock()) {
    for (const auto& device : co_await live->known_devices(user_id)) {
      known.insert(device.device_id);
    }
  }
  known.insert(std::move(device_id));
  co_await run_new_sign_in_task(std::move(updates), std::move(events), std::move(user_id), std::move(known));
}

}  // namespace

rt::Task<void> run_new_sign_in_task(matrix::DeviceUpdateReceiver updates, ClientEventSender events,
                                    std::string user_id, std::set<std::string> known) {
  for (;;) {
    auto item = co_await updates.receive();
    if (std::holds_alternative<rt::BroadcastClosed>(item)) {
      co_return;
    }
    if (const auto* lagged =
            std::get_if<rt::Lagged<std::shared_ptr<const matrix::DeviceListUpdate>>>(&item)) {
      LOG_WARN("device updates: {} skipped", lagged->skipped);
      // The skipped updates are gone; a device they named is reported only if a later update lists
      // it again.
      continue;
    }
    const auto& update = std::get<std::shared_ptr<const matrix::DeviceListUpdate>>(item);
    auto own = update->new_devices.find(user_id);
    if (own == update->new_devices.end()) {
      continue;
    }
    for (const auto& device : own->second) {
      // `insert` tests and records in one step, so a device listed twice is sent once.
      if (known.insert(device.device_id).second) {
        events.send(state::NewSignInEvent{device.device_id, device.display_name});
      }
    }
  }
}

rt::TaskHandle spawn_live_user_task(state::SessionTasks& tasks, const std::shared_ptr<matrix::Client>& client,
                                    ClientEventSender events) {
  auto encryption = matrix::device_encryption(client);
  auto session = client ? client->session() : std::nullopt;
  // The empty handle returned here counts as finished.
  if (!encryption || !session) {
    return {};
  }
  auto updates = encryption->subscribe_device_updates();
  return tasks.spawn(watch_own_devices(encryption, std::move(updates), std::move(events), session->user_id,
                                       session->device_id),
                     "new sign-in");
}

}  // namespace brelk::session
