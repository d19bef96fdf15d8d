/*
 * Lists, renames and signs out the account's devices through server calls, and adds what the local
 * encryption data knows about them. `list_sessions` reads the device list, asks a
 * `DeviceKeysLookup` about each usable entry and sorts the result; the lookup is an interface, so
 * the listing also works without encryption. Names and device ids are checked before a changing
 * request is sent.
 */
#include "core/settings/device_sessions.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/settings/password_call.h"
#include "platform/matrix/encryption.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

class EncryptionKeysLookup final : public DeviceKeysLookup {
 public:
  explicit EncryptionKeysLookup(std::shared_ptr<matrix::Encryption> encryption)
      : encryption_(std::move(encryption)) {}

  // Three outcomes: empty when there is no encryption object or the device has no known keys, true
  // when it is verified, and false when it is not or the check gives no answer.
  rt::Task<std::optional<bool>> verified(std::string user_id, std::string device_id) override {
    if (!encryption_) {
      co_return std::nullopt;
    }
    auto known = co_await encryption_->known_devices(user_id);
    if (std::ranges::none_of(known, [&](const auto& keys) { return keys.device_id == device_id; })) {
      co_return std::nullopt;
    }
    // Both strings are moved away here, so this must stay after the search that compares
    // `device_id`.
    auto verified = co_await encryption_->device_is_verified(std::move(user_id), std::move(device_id));
    co_return verified&&* verified;
  }

 private:
  std::shared_ptr<matrix::Encryption> encryption_;
};

}  // namespace

std::shared_ptr<DeviceKeysLookup> encryption_keys_lookup(std::shared_ptr<matrix::Encryption> encryption) {
  return std::make_shared<EncryptionKeysLookup>(std::move(encryption));
}

void sort_sessions(std::vector<SessionDevice>& devices) {
  // This device comes first, then the latest seen; a missing time counts as 0. Other devices seen
  // at 50, never and 90 end up as 90, 50, never. Equal entries keep the server's order.
  std::ranges::stable_sort(devices, [](const SessionDevice& a, const SessionDevice& b) {
    if (a.current != b.current) {
      return a.current;
    }
    return a.last_seen_ms.value_or(0) > b.last_seen_ms.value_or(0);
  });
}

rt::Task<Result<std::vector<SessionDevice>>> list_sessions(matrix::Client& client, DeviceKeysLookup& keys) {
  auto session = client.session();
  if (!session) {
    co_return fail("not logged in");
  }
  auto request = matrix::client_request("GET", {"devices"});
  auto listed = co_await client.call(std::move(request));
  if (!listed) {
    co_return fail(std::move(listed.error()).context("devices"));
  }
  std::vector<SessionDevice> devices;
  for (const json& entry : json_read::array_at(*listed, "devices")) {
    auto id = json_read::string_at(entry, "device_id");
    // An entry without an id could be neither renamed nor signed out, so it is left out.
    if (!id) {
      continue;
    }
    SessionDevice device{.device_id = *id,
                         .name = json_read::string_at(entry, "display_name"),
                         .last_seen_ms = json_read::nonneg_i64_at(entry, "last_seen_ts"),
                         .last_seen_ip = json_read::string_at(entry, "last_seen_ip")};
    device.current = device.device_id == session->device_id;
    auto verified = co_await keys.verified(session->user_id, device.device_id);
    // An empty answer means no known keys: `e2ee` is false, and `verified` is false with it.
    device.e2ee = verified.has_value();
    device.verified = verified.value_or(false);
    devices.push_back(std::move(device));
  }
  sort_sessions(devices);
  co_return devices;
}

Result<std::string> checked_device_name(std::string_view typed) {
  constexpr std::size_t kMaxCharacters = 48;
  std::string_view name = text::trim_white_space(typed);
  // Byte lengths are compared: if the first 48 characters are shorter than the whole name, it has
  // at least 49. The ends are already trimmed, so a name of spaces alone is empty and refused.
  if (name.empty() || text::first_scalars(name, kMaxCharacters).size() != name.size()) {
    return fail("название — от 1 до 48 символов");
  }
  return std::string(name);
}

rt::Task<Result<void>> rename_session(matrix::Client& client, std::string device_id, std::string typed_name) {
  auto name = checked_device_name(typed_name);
  if (!name) {
    co_return fail(name.error());
  }
  json body = {{"display_name", *name}};
  auto request = matrix::client_request("PUT", {"devices", device_id}, std::move(body));
  auto renamed = co_await client.call(std::move(request));
  if (!renamed) {
    co_return fail(std::move(renamed.error()).context("rename device"));
  }
  co_return Result<void>{};
}

rt::Task<Result<void>> sign_out_sessions(matrix::Client& client, std::vector<std::string> device_ids,
                                         std::string password) {
  auto session = client.session();
  if (!session) {
    co_return fail("not logged in");
  }
  // This device is never deleted here, even if listed; if it was the only one given, the call ends
  // before the password is used.
  std::erase(device_ids, session->device_id);
  if (device_ids.empty()) {
    co_return fail("нечего удалять");
  }
  json body = {{"devices", std::move(device_ids)}};
  auto request = matrix::client_request("POST", {"delete_devices"}, std::move(body));
  co_return co_await call_with_password(client, std::move(request), std::move(password));
}

void forget_new_devices(state::AppState& state, const std::vector<std::string>& device_ids) {
  // Changes only the local state, not the server; ids without an entry are ignored.
  std::erase_if(state.new_devices, [&](const auto& device) {
    return std::ranges::find(device_ids, device.first) != device_ids.end();
  });
}

}  // namespace brelk::settings
