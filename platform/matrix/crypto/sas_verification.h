#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/matrix/crypto/sas.h"

namespace brelk::matrix::crypto {

enum class VerificationState { requested, ready, started, keys_exchanged, confirmed, done, cancelled };
std::string_view state_name(VerificationState state);

struct VerificationParty {
  std::string user_id;
  std::string device_id;
};

// A to-device message the verification wants sent to the other device.
struct OutgoingVerification {
  std::string type;  // m.key.verification.*
  nlohmann::json content;
};

// Interactive device verification by short authentication string (m.sas.v1) over to-device messages.
// Transport-free: feed it what arrives, send what `take_outgoing` returns. The device that sent the
// request starts the SAS exchange once the other side is ready.
class SasVerification {
 public:
  // `own_keys`: the keys this device vouches for, as {"ed25519:DEVICE": key, ...}.
  // `their_keys`: looks up the keys we already know for the other device (from a verified key query).
  using KeyLookup = std::function<std::map<std::string, std::string>(const VerificationParty&)>;

  static SasVerification request(VerificationParty own, VerificationParty them, std::string transaction_id,
                                 std::map<std::string, std::string> own_keys, KeyLookup their_keys,
                                 std::uint64_t now_ms);
  static Result<SasVerification> incoming(VerificationParty own, std::string sender,
                                          const nlohmann::json& request,
                                          std::map<std::string, std::string> own_keys, KeyLookup their_keys);

  const std::string& transaction_id() const { return transaction_id_; }
  VerificationState state() const { return state_; }
  bool we_started() const { return we_started_; }
  const VerificationParty& them() const { return them_; }
  const std::optional<std::array<SasEmoji, 7>>& emoji() const { return emoji_; }
  const std::optional<std::array<int, 3>>& decimals() const { return decimals_; }
  const std::optional<std::string>& cancel_code() const { return cancel_code_; }
  const std::optional<std::string>& cancel_reason() const { return cancel_reason_; }
  // Keys of the other device whose MACs checked out (set once done).
  const std::map<std::string, std::string>& verified_keys() const { return verified_keys_; }

  // The user accepts an incoming request.
  Result<void> accept();
  // The user says the emoji match.
  Result<void> confirm();
  void cancel(std::string code, std::string reason);
  // One received m.key.verification.* message for this transaction.
  void receive(std::string_view type, std::string_view sender, const nlohmann::json& content);

  std::vector<OutgoingVerification> take_outgoing();

 private:
  SasVerification() = default;
  void send(std::string type, nlohmann::json content);
  void send_start();
  void on_start(const nlohmann::json& content);
  void on_accept(const nlohmann::json& content);
  void on_key(const nlohmann::json& content);
  void on_mac(const nlohmann::json& content);
  void compute_sas();
  void send_mac();
  void finish_if_ready();
  std::string sas_info() const;
  std::string mac_info(const VerificationParty& from, const VerificationParty& to,
                       std::string_view key_id) const;

  VerificationParty own_;
  VerificationParty them_;
  std::string transaction_id_;
  bool we_started_ = false;
  bool we_sent_start_ = false;
  VerificationState state_ = VerificationState::requested;
  std::map<std::string, std::string> own_keys_;
  KeyLookup their_keys_;
  std::optional<SasKeyAgreement> sas_;
  nlohmann::json start_content_;
  std::string their_commitment_;
  std::string their_public_key_;
  bool mac_sent_ = false;
  std::optional<nlohmann::json> their_mac_;
  bool done_sent_ = false;
  bool done_received_ = false;
  std::optional<std::array<SasEmoji, 7>> emoji_;
  std::optional<std::array<int, 3>> decimals_;
  std::optional<std::string> cancel_code_;
  std::optional<std::string> cancel_reason_;
  std::map<std::string, std::string> verified_keys_;
  std::vector<OutgoingVerification> outgoing_;
};

}  // namespace brelk::matrix::crypto
