#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/records/account.h"
#include "base/runtime/executor.h"
#include "core/state/app_state.h"
#include "platform/matrix/client.h"

namespace brelk::matrix {
class Encryption;
}

namespace brelk::settings {

using SessionDevice = records::SessionDevice;

// What the list needs of end-to-end encryption for a device of the own account.
class DeviceKeysLookup {
 public:
  virtual ~DeviceKeysLookup() = default;
  // Nothing when no keys of the device are known (or the look-up failed); else whether it is verified.
  virtual rt::Task<std::optional<bool>> verified(std::string user_id, std::string device_id) = 0;
};
// The session's own encryption; with none, no device has known keys.
std::shared_ptr<DeviceKeysLookup> encryption_keys_lookup(std::shared_ptr<matrix::Encryption> encryption);

// This device first, then the others by last activity, most recent first (no time counts as 0); equal
// entries keep their order.
void sort_sessions(std::vector<SessionDevice>& devices);

// The account's devices from the homeserver, with their encryption state, sorted.
rt::Task<Result<std::vector<SessionDevice>>> list_sessions(matrix::Client& client, DeviceKeysLookup& keys);

// A device name as the user typed it: trimmed, 1 to 48 characters.
Result<std::string> checked_device_name(std::string_view typed);
rt::Task<Result<void>> rename_session(matrix::Client& client, std::string device_id, std::string typed_name);

// Deletes the given devices (never this one) after the password confirms it.
rt::Task<Result<void>> sign_out_sessions(matrix::Client& client, std::vector<std::string> device_ids,
                                         std::string password);

// Drops every pending new-sign-in notice of the given devices (state lock held).
void forget_new_devices(state::AppState& state, const std::vector<std::string>& device_ids);

}  // namespace brelk::settings
