// Device verification by SAS of the Encryption class.

#include <algorithm>

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "platform/matrix/encryption.h"

namespace brelk::matrix {
namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::crypto::machine";
// Devices this device verified by SAS: {user: {device: ed25519}}.
constexpr std::string_view kVerifiedDevices = "brelk.verified_devices";

}  // namespace

void Encryption::on_verification(std::function<void(const VerificationUpdate&)> listener) {
  std::lock_guard lock(mutex_);
  verification_listener_ = std::move(listener);
}

Encryption::VerificationUpdate Encryption::snapshot(const crypto::SasVerification& flow) const {
  return VerificationUpdate{flow.transaction_id(), flow.them(),  flow.state(),
                            flow.we_started(),     flow.emoji(), flow.decimals(),
                            flow.cancel_code(),    std::nullopt, flow.cancel_reason()};
}

void Encryption::report(VerificationUpdate update) {
  std::function<void(const VerificationUpdate&)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = verification_listener_;
    auto name = verification_device_names_.find({update.them.user_id, update.them.device_id});
    if (name != verification_device_names_.end() && !name->second.empty())
      update.device_name = name->second;
  }
  if (listener)
    listener(update);
}

Task<Result<void>> Encryption::send_verification_to(std::string user_id, std::vector<std::string> device_ids,
                                                    std::vector<crypto::OutgoingVerification> messages) {
  for (auto& message : messages) {
    json per_device = json::object();
    for (const auto& device_id : device_ids)
      per_device[device_id] = message.content;
    json body = {{"messages", {{user_id, std::move(per_device)}}}};
    ApiRequest request =
        client_request("PUT", {"sendToDevice", message.type, client_.new_transaction_id()}, std::move(body));
    auto sent = co_await client_.call(std::move(request));
    if (!sent)
      co_return fail(sent.error().context("verification"));
  }
  co_return Result<void>{};
}

Task<Result<void>> Encryption::send_verification(crypto::VerificationParty them,
                                                 std::vector<crypto::OutgoingVerification> messages) {
  std::vector<std::string> device_ids = {them.device_id};
  co_return co_await send_verification_to(them.user_id, std::move(device_ids), std::move(messages));
}

std::vector<std::string> Encryption::recipients(const std::string& flow_id,
                                                const crypto::VerificationParty& them) {
  if (!them.device_id.empty())
    return {them.device_id};
  std::lock_guard lock(mutex_);
  auto broadcast = broadcasts_.find(flow_id);
  return broadcast == broadcasts_.end() ? std::vector<std::string>{} : broadcast->second.asked;
}

crypto::SasVerification::KeyLookup Encryption::VerificationKeys::lookup() const {
  return [devices = devices, master = master](const crypto::VerificationParty& party) {
    std::map<std::string, std::string> keys;
    if (auto device = devices.find(party.device_id); device != devices.end())
      keys["ed25519:" + party.device_id] = device->second;
    if (!master.empty())
      keys["ed25519:" + master] = master;
    return keys;
  };
}

Task<Result<Encryption::VerificationKeys>> Encryption::verification_keys(std::string user_id) {
  auto identity = stored_identity();
  VerificationKeys keys;
  {
    auto guard = co_await machine_.lock();
    crypto::OlmMachine& machine = **guard;
    // The other side's keys must come from a fresh, signature-checked query.
    machine.refresh_users({user_id});
    if (auto flushed = co_await flush(machine); !flushed)
      co_return fail(flushed.error().context("verification"));
    keys.own = {{"ed25519:" + device_id_, machine.identity_keys().ed25519}};
    std::lock_guard lock(mutex_);
    for (const crypto::DeviceKeys* device : machine.devices_of(user_id)) {
      keys.devices[device->device_id] = device->ed25519;
      // The homeserver adds the name a device was given to its keys, outside what was signed.
      verification_device_names_[{user_id, device->device_id}] =
          json_read::text_at(device->raw, "unsigned", "device_display_name");
    }
  }
  if (identity && *identity)
    keys.own["ed25519:" + (*identity)->master_public()] = (*identity)->master_public();
  if (user_id != user_id_) {
    // Their master key, so that verifying one of their devices can vouch for the user as a whole.
    auto answer = co_await query_keys(user_id);
    if (!answer)
      co_return fail(answer.error().context("verification"));
    const json master = answer->value("master_keys", json::object()).value(user_id, json());
    if (auto master_public = crypto::cross_signing_public_key(master, user_id, "master"))
      keys.master = *master_public;
  }
  co_return keys;
}

Task<Result<std::string>> Encryption::start_request(crypto::VerificationParty them,
                                                    std::vector<std::string> asked, VerificationKeys keys) {
  auto flow = crypto::SasVerification::request({user_id_, device_id_}, them, client_.new_transaction_id(),
                                               keys.own, keys.lookup(), now_ms());
  const std::string flow_id = flow.transaction_id();
  std::vector<crypto::OutgoingVerification> outgoing = flow.take_outgoing();
  VerificationUpdate update = snapshot(flow);
  {
    std::lock_guard lock(mutex_);
    flows_.insert_or_assign(flow_id, std::move(flow));
    // Without a device yet, the device that answers first becomes the other party.
    if (them.device_id.empty())
      broadcasts_.insert_or_assign(flow_id, Broadcast{asked, std::nullopt});
  }
  if (auto sent = co_await send_verification_to(them.user_id, std::move(asked), std::move(outgoing)); !sent)
    co_return fail(sent.error());
  report(update);
  co_return flow_id;
}

Task<Result<std::string>> Encryption::request_verification(std::string user_id, std::string device_id) {
  auto keys = co_await verification_keys(user_id);
  if (!keys)
    co_return fail(keys.error());
  if (!keys->devices.contains(device_id))
    co_return fail("verification: the device has no encryption keys");
  std::vector<std::string> asked = {device_id};
  crypto::VerificationParty them{std::move(user_id), std::move(device_id)};
  co_return co_await start_request(std::move(them), std::move(asked), std::move(*keys));
}

Task<Result<std::string>> Encryption::request_self_verification() {
  auto keys = co_await verification_keys(user_id_);
  if (!keys)
    co_return fail(keys.error());
  std::vector<std::string> asked;
  for (const auto& [device_id, ed25519] : keys->devices) {
    if (device_id != device_id_)
      asked.push_back(device_id);
  }
  if (asked.empty())
    co_return fail("verification: the account has no other device with encryption keys");
  crypto::VerificationParty anyone{user_id_, ""};
  co_return co_await start_request(std::move(anyone), std::move(asked), std::move(*keys));
}

Task<bool> Encryption::take_ready(const crypto::ToDeviceEvent& event) {
  const std::string flow_id = event.content.value("transaction_id", "");
  const std::string from = event.content.value("from_device", "");
  std::vector<std::string> dismissed;
  bool takes_flow = false;
  {
    std::lock_guard lock(mutex_);
    auto broadcast = broadcasts_.find(flow_id);
    if (broadcast == broadcasts_.end())
      co_return true;
    Broadcast& asked = broadcast->second;
    if (event.sender != user_id_ || std::ranges::find(asked.asked, from) == asked.asked.end())
      co_return false;  // only a device this request went to may take it
    if (!asked.chosen) {
      asked.chosen = from;
      takes_flow = true;
      for (const auto& device_id : asked.asked) {
        if (device_id != from)
          dismissed.push_back(device_id);
      }
    } else if (*asked.chosen != from) {
      dismissed = {from};  // answered too late
    }
  }
  if (!dismissed.empty()) {
    crypto::OutgoingVerification cancel{"m.key.verification.cancel",
                                        json{{"transaction_id", flow_id},
                                             {"code", "m.accepted"},
                                             {"reason", "Verification request accepted by another device"}}};
    std::vector<crypto::OutgoingVerification> messages;
    messages.push_back(std::move(cancel));
    if (auto sent = co_await send_verification_to(user_id_, std::move(dismissed), std::move(messages)); !sent)
      LOG_WARN("verification: {}", sent.error().chain_text());
  }
  co_return takes_flow;
}

Task<Result<void>> Encryption::advance(std::string flow_id,
                                       std::function<Result<void>(crypto::SasVerification&)> step) {
  std::vector<crypto::OutgoingVerification> outgoing;
  VerificationUpdate update;
  std::map<std::string, std::string> verified;
  bool finished = false;
  auto before = crypto::VerificationState::requested;
  {
    std::lock_guard lock(mutex_);
    auto flow = flows_.find(flow_id);
    if (flow == flows_.end())
      co_return fail("verification: no such flow");
    before = flow->second.state();
    if (auto stepped = step(flow->second); !stepped)
      co_return fail(stepped.error());
    outgoing = flow->second.take_outgoing();
    update = snapshot(flow->second);
    finished = before != crypto::VerificationState::done && update.state == crypto::VerificationState::done;
    if (finished)
      verified = flow->second.verified_keys();
  }
  std::vector<std::string> devices = recipients(flow_id, update.them);
  auto sent = co_await send_verification_to(update.them.user_id, std::move(devices), std::move(outgoing));
  if (!sent && update.we_started && before != crypto::VerificationState::started &&
      update.state == crypto::VerificationState::started) {
    update.start_failure = sent.error().chain_text();
  }
  if (finished)
    co_await trust_verified(update.them, std::move(verified));
  report(update);
  co_return sent;
}

std::optional<crypto::VerificationState> Encryption::verification_state(const std::string& flow_id) const {
  std::lock_guard lock(mutex_);
  auto flow = flows_.find(flow_id);
  if (flow == flows_.end())
    return std::nullopt;
  return flow->second.state();
}

Task<Result<void>> Encryption::accept_verification(std::string flow_id) {
  co_return co_await advance(std::move(flow_id), [](crypto::SasVerification& flow) { return flow.accept(); });
}

Task<Result<void>> Encryption::confirm_verification(std::string flow_id) {
  co_return co_await advance(std::move(flow_id),
                             [](crypto::SasVerification& flow) { return flow.confirm(); });
}

Task<Result<void>> Encryption::cancel_verification(std::string flow_id, std::string code,
                                                   std::string reason) {
  co_return co_await advance(std::move(flow_id), [&](crypto::SasVerification& flow) -> Result<void> {
    flow.cancel(code, reason);
    return {};
  });
}

Task<void> Encryption::receive_verification(crypto::ToDeviceEvent event) {
  const std::string flow_id = event.content.value("transaction_id", "");
  if (event.type == "m.key.verification.request") {
    crypto::VerificationParty them{event.sender, event.content.value("from_device", "")};
    auto keys = co_await verification_keys(them.user_id);
    if (!keys) {
      LOG_WARN("verification: request from {} ignored: {}", event.sender, keys.error().chain_text());
      co_return;
    }
    auto flow = crypto::SasVerification::incoming({user_id_, device_id_}, event.sender, event.content,
                                                  keys->own, keys->lookup());
    if (!flow) {
      LOG_WARN("verification: {}", flow.error().message());
      co_return;
    }
    std::vector<crypto::OutgoingVerification> outgoing = flow->take_outgoing();  // a refusal, if any
    VerificationUpdate update = snapshot(*flow);
    {
      std::lock_guard lock(mutex_);
      if (flows_.contains(flow_id))
        co_return;  // the same request delivered again
      flows_.insert_or_assign(flow_id, std::move(*flow));
    }
    if (auto sent = co_await send_verification(them, std::move(outgoing)); !sent)
      LOG_WARN("verification: {}", sent.error().chain_text());
    report(update);
    co_return;
  }
  if (event.type == "m.key.verification.ready" && !co_await take_ready(event))
    co_return;
  auto advanced = co_await advance(flow_id, [&event](crypto::SasVerification& flow) -> Result<void> {
    // Only the device the flow runs with may move it on.
    if (event.sender != flow.them().user_id)
      return fail("verification: message from another user");
    flow.receive(event.type, event.sender, event.content);
    return {};
  });
  if (!advanced)
    LOG_WARN("verification: {} not taken: {}", event.type, advanced.error().chain_text());
}

Task<void> Encryption::trust_verified(crypto::VerificationParty them,
                                      std::map<std::string, std::string> keys) {
  auto device_key = keys.find("ed25519:" + them.device_id);
  if (device_key == keys.end())
    co_return;
  auto stored = store_.load_secret(kVerifiedDevices);
  json verified = stored && *stored ? json::parse(**stored, nullptr, false) : json::object();
  if (!verified.is_object())
    verified = json::object();
  verified[them.user_id][them.device_id] = device_key->second;
  if (auto saved = store_.save_secret(kVerifiedDevices, verified.dump()); !saved)
    LOG_WARN("verification: {}", saved.error().chain_text());

  // Another user whose device vouched for their master key: our user-signing key vouches for them, so
  // every device of ours trusts them.
  if (them.user_id != user_id_) {
    for (const auto& [key_id, key] : keys) {
      if (key_id != "ed25519:" + key || key == device_key->second)
        continue;
      if (auto signed_user = co_await sign_user_master(them.user_id, key); !signed_user)
        LOG_WARN("verification: {}", signed_user.error().chain_text());
    }
    co_return;
  }
  co_await repeat_key_requests();
  // Our own device, verified by a device holding the self-signing key: vouch for it to everyone.
  auto identity = stored_identity();
  if (!identity || !*identity)
    co_return;
  json device_keys;
  {
    auto guard = co_await machine_.lock();
    if (const crypto::DeviceKeys* known = (*guard)->device(them.user_id, them.device_id);
        known != nullptr && known->ed25519 == device_key->second) {
      device_keys = known->raw;
    }
  }
  if (device_keys.is_null())
    co_return;
  auto signed_device = (*identity)->sign_own_device(device_keys);
  if (!signed_device) {
    LOG_WARN("verification: {}", signed_device.error().message());
    co_return;
  }
  json body = {{user_id_, {{them.device_id, *signed_device}}}};
  ApiRequest request = client_request("POST", {"keys", "signatures", "upload"}, std::move(body));
  auto uploaded = co_await client_.call(std::move(request));
  if (!uploaded || !uploaded->value("failures", json::object()).empty())
    LOG_WARN("verification: the signature of {} was not taken", them.device_id);
}

Task<Result<bool>> Encryption::device_is_verified(std::string user_id, std::string device_id) {
  auto stored = store_.load_secret(kVerifiedDevices);
  if (!stored)
    co_return fail(stored.error());
  if (*stored) {
    json verified = json::parse(**stored, nullptr, false);
    const json key =
        verified.is_object() ? verified.value(user_id, json::object()).value(device_id, json()) : json();
    if (key.is_string()) {
      auto guard = co_await machine_.lock();
      const crypto::DeviceKeys* known = (*guard)->device(user_id, device_id);
      if (known != nullptr && known->ed25519 == key.get<std::string>())
        co_return true;
    }
  }
  co_return co_await device_is_cross_signed(std::move(user_id), std::move(device_id));
}

}  // namespace brelk::matrix
