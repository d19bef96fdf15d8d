// Device verification by SAS of the Encryption class.

#include "core/log/log.h"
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
  return VerificationUpdate{flow.transaction_id(), flow.them(),     flow.state(),      flow.we_started(),
                            flow.emoji(),          flow.decimals(), flow.cancel_code()};
}

void Encryption::report(const VerificationUpdate& update) {
  std::function<void(const VerificationUpdate&)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = verification_listener_;
  }
  if (listener)
    listener(update);
}

Task<Result<void>> Encryption::send_verification(crypto::VerificationParty them,
                                                 std::vector<crypto::OutgoingVerification> messages) {
  for (auto& message : messages) {
    json body = {{"messages", {{them.user_id, {{them.device_id, std::move(message.content)}}}}}};
    ApiRequest request =
        client_request("PUT", {"sendToDevice", message.type, client_.new_transaction_id()}, std::move(body));
    auto sent = co_await client_.call(std::move(request));
    if (!sent)
      co_return fail(sent.error().context("verification"));
  }
  co_return Result<void>{};
}

Task<Result<std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>>>
Encryption::verification_keys(crypto::VerificationParty them) {
  auto identity = stored_identity();
  auto guard = co_await machine_.lock();
  crypto::OlmMachine& machine = **guard;
  // The other device's keys must come from a fresh, signature-checked query.
  machine.refresh_users({them.user_id});
  if (auto flushed = co_await flush(machine); !flushed)
    co_return fail(flushed.error().context("verification"));
  std::map<std::string, std::string> own = {{"ed25519:" + device_id_, machine.identity_keys().ed25519}};
  if (identity && *identity)
    own["ed25519:" + (*identity)->master_public()] = (*identity)->master_public();
  std::map<std::string, std::string> theirs;
  if (const crypto::DeviceKeys* keys = machine.device(them.user_id, them.device_id))
    theirs["ed25519:" + them.device_id] = keys->ed25519;
  co_return std::pair(std::move(own), std::move(theirs));
}

Task<Result<std::string>> Encryption::request_verification(std::string user_id, std::string device_id) {
  crypto::VerificationParty them{std::move(user_id), std::move(device_id)};
  auto keys = co_await verification_keys(them);
  if (!keys)
    co_return fail(keys.error());
  if (keys->second.empty())
    co_return fail("verification: the device has no encryption keys");
  auto their_keys = keys->second;
  auto flow = crypto::SasVerification::request(
      {user_id_, device_id_}, them, client_.new_transaction_id(), keys->first,
      [their_keys](const auto&) { return their_keys; }, now_ms());
  const std::string flow_id = flow.transaction_id();
  std::vector<crypto::OutgoingVerification> outgoing = flow.take_outgoing();
  VerificationUpdate update = snapshot(flow);
  {
    std::lock_guard lock(mutex_);
    flows_.insert_or_assign(flow_id, std::move(flow));
  }
  if (auto sent = co_await send_verification(them, std::move(outgoing)); !sent)
    co_return fail(sent.error());
  report(update);
  co_return flow_id;
}

Task<Result<void>> Encryption::advance(std::string flow_id,
                                       std::function<Result<void>(crypto::SasVerification&)> step) {
  std::vector<crypto::OutgoingVerification> outgoing;
  VerificationUpdate update;
  std::map<std::string, std::string> verified;
  bool finished = false;
  {
    std::lock_guard lock(mutex_);
    auto flow = flows_.find(flow_id);
    if (flow == flows_.end())
      co_return fail("verification: no such flow");
    const auto before = flow->second.state();
    if (auto stepped = step(flow->second); !stepped)
      co_return fail(stepped.error());
    outgoing = flow->second.take_outgoing();
    update = snapshot(flow->second);
    finished = before != crypto::VerificationState::done && update.state == crypto::VerificationState::done;
    if (finished)
      verified = flow->second.verified_keys();
  }
  auto sent = co_await send_verification(update.them, std::move(outgoing));
  if (finished)
    co_await trust_verified(update.them, std::move(verified));
  report(update);
  co_return sent;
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
    auto keys = co_await verification_keys(them);
    if (!keys) {
      LOG_WARN("verification: request from {} ignored: {}", event.sender, keys.error().chain_text());
      co_return;
    }
    auto their_keys = keys->second;
    auto flow =
        crypto::SasVerification::incoming({user_id_, device_id_}, event.sender, event.content, keys->first,
                                          [their_keys](const auto&) { return their_keys; });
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

  // Our own device, verified by a device holding the self-signing key: vouch for it to everyone.
  auto identity = stored_identity();
  if (them.user_id != user_id_ || !identity || !*identity)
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
