/*
 * Drives one interactive device verification as a state machine, from request to done or
 * cancelled. Incoming messages enter through receive, user decisions through accept, confirm and
 * cancel, and replies collect in a queue the caller empties with take_outgoing. The requester
 * becomes the starter once the other side is ready; the responder commits to its key before seeing
 * the starter's. After the key exchange both users compare the derived string, and only their
 * confirmation leads to the MACs that vouch for device keys.
 */
#include "platform/matrix/crypto/sas_verification.h"

#include <algorithm>

#include "base/text/base64.h"
#include "platform/matrix/crypto/signed_json.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

constexpr std::string_view kMethod = "m.sas.v1";
constexpr std::string_view kKeyAgreement = "curve25519-hkdf-sha256";
constexpr std::string_view kHash = "sha256";
constexpr std::string_view kMac = "hkdf-hmac-sha256.v2";

// Absent keys and values that are not arrays count as not offered, so odd input from the peer
// leads to a cancel, not an exception.
bool offers(const json& content, const char* key, std::string_view value) {
  auto it = content.find(key);
  return it != content.end() && it->is_array() && std::find(it->begin(), it->end(), value) != it->end();
}

// Returns an empty string for a missing or non-string field; callers therefore treat empty as
// absent.
std::string text(const json& content, const char* key) {
  auto it = content.find(key);
  return it != content.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Hashes the key text followed by the canonical JSON of the start message. The canonical form
// makes both sides hash the same bytes whatever order their JSON keys had.
std::string commitment_of(std::string_view public_key, const json& start_content) {
  std::string input = std::string(public_key) + canonical_json(start_content);
  return base64::encode_unpadded(sha256(base64::as_bytes(input)));
}

}  // namespace

std::string_view state_name(VerificationState state) {
  switch (state) {
    case VerificationState::requested:
      return "requested";
    case VerificationState::ready:
      return "ready";
    case VerificationState::started:
      return "started";
    case VerificationState::keys_exchanged:
      return "keys_exchanged";
    case VerificationState::confirmed:
      return "confirmed";
    case VerificationState::done:
      return "done";
    case VerificationState::cancelled:
      return "cancelled";
  }
  return "cancelled";
}

// The peer's device id may still be empty here; the ready message then fills it in. we_started_
// marks this side as the requester, which bars it from calling accept.
SasVerification SasVerification::request(VerificationParty own, VerificationParty them,
                                         std::string transaction_id,
                                         std::map<std::string, std::string> own_keys, KeyLookup their_keys,
                                         std::uint64_t now_ms) {
  SasVerification flow;
  flow.own_ = std::move(own);
  flow.them_ = std::move(them);
  flow.transaction_id_ = std::move(transaction_id);
  flow.own_keys_ = std::move(own_keys);
  flow.their_keys_ = std::move(their_keys);
  flow.we_started_ = true;
  flow.send("m.key.verification.request",
            json{{"from_device", flow.own_.device_id}, {"methods", {kMethod}}, {"timestamp", now_ms}});
  return flow;
}

// Fails only when the request cannot be answered at all. If it merely lacks a shared method, the
// caller gets a flow that is already cancelled, with the cancel message waiting to be sent.
Result<SasVerification> SasVerification::incoming(VerificationParty own, std::string sender,
                                                  const json& request,
                                                  std::map<std::string, std::string> own_keys,
                                                  KeyLookup their_keys) {
  std::string transaction = text(request, "transaction_id");
  std::string device = text(request, "from_device");
  if (transaction.empty() || device.empty()) {
    return fail("verification request: missing transaction or device");
  }
  SasVerification flow;
  flow.own_ = std::move(own);
  flow.them_ = {std::move(sender), std::move(device)};
  flow.transaction_id_ = std::move(transaction);
  flow.own_keys_ = std::move(own_keys);
  flow.their_keys_ = std::move(their_keys);
  if (!offers(request, "methods", kMethod)) {
    flow.cancel("m.unknown_method", "no common verification method");
  }
  return flow;
}

// Only queues. The transaction id is added here for every message, because the peer drops messages
// without the matching one.
void SasVerification::send(std::string type, json content) {
  content["transaction_id"] = transaction_id_;
  outgoing_.push_back({std::move(type), std::move(content)});
}

std::vector<OutgoingVerification> SasVerification::take_outgoing() {
  return std::exchange(outgoing_, {});
}

// Does nothing once the flow has ended, so the first code and reason stand and the peer gets no
// second cancel. The message is built before the strings are moved into the members.
void SasVerification::cancel(std::string code, std::string reason) {
  if (state_ == VerificationState::cancelled || state_ == VerificationState::done) {
    return;
  }
  send("m.key.verification.cancel", json{{"code", code}, {"reason", reason}});
  state_ = VerificationState::cancelled;
  cancel_code_ = std::move(code);
  cancel_reason_ = std::move(reason);
}

Result<void> SasVerification::accept() {
  if (state_ != VerificationState::requested || we_started_) {
    return fail("verification: nothing to accept");
  }
  send("m.key.verification.ready", json{{"from_device", own_.device_id}, {"methods", {kMethod}}});
  state_ = VerificationState::ready;
  return {};
}

void SasVerification::send_start() {
  auto sas = SasKeyAgreement::create();
  if (!sas) {
    cancel("m.user", "could not create the key agreement");
    return;
  }
  // The key agreement has to exist before the start message goes out, since on_accept sends its
  // public key without creating one.
  sas_.emplace(std::move(*sas));
  // Includes the transaction id although send would add it: the stored copy must equal what the
  // peer receives, or the commitment comparison in on_key would fail.
  start_content_ = json{{"from_device", own_.device_id},
                        {"method", kMethod},
                        {"key_agreement_protocols", {kKeyAgreement}},
                        {"hashes", {kHash}},
                        {"message_authentication_codes", {kMac}},
                        {"short_authentication_string", {"decimal", "emoji"}},
                        {"transaction_id", transaction_id_}};
  we_sent_start_ = true;
  send("m.key.verification.start", start_content_);
  state_ = VerificationState::started;
}

void SasVerification::receive(std::string_view type, std::string_view sender, const json& content) {
  if (state_ == VerificationState::cancelled || state_ == VerificationState::done) {
    return;
  }
  if (sender != them_.user_id || text(content, "transaction_id") != transaction_id_) {
    return;  // not part of this verification; never let a third party steer it
  }
  if (type == "m.key.verification.cancel") {
    // Set directly, not through cancel, so a cancel from the peer is not answered with another.
    state_ = VerificationState::cancelled;
    cancel_code_ = text(content, "code");
    cancel_reason_ = text(content, "reason");
  } else if (type == "m.key.verification.ready") {
    if (!we_started_ || state_ != VerificationState::requested) {
      return cancel("m.unexpected_message", "unexpected ready");
    }
    // An empty id means the request was not aimed at a known device, and the first one to answer
    // is taken. Otherwise only the device asked may reply.
    if (text(content, "from_device") != them_.device_id && !them_.device_id.empty()) {
      return cancel("m.unexpected_message", "ready from another device");
    }
    them_.device_id = text(content, "from_device");
    if (!offers(content, "methods", kMethod)) {
      return cancel("m.unknown_method", "no common verification method");
    }
    // The requester starts at once, so it passes through ready without waiting there unless
    // send_start changes the outcome to cancelled.
    state_ = VerificationState::ready;
    send_start();
  } else if (type == "m.key.verification.start") {
    on_start(content);
  } else if (type == "m.key.verification.accept") {
    on_accept(content);
  } else if (type == "m.key.verification.key") {
    on_key(content);
  } else if (type == "m.key.verification.mac") {
    on_mac(content);
  } else if (type == "m.key.verification.done") {
    // The peer's done may arrive before ours is sent, so it is only noted and the end is decided
    // in one place.
    done_received_ = true;
    finish_if_ready();
  }
}

// Only a side that has accepted and not sent a start gets past this test.
void SasVerification::on_start(const json& content) {
  if (state_ != VerificationState::ready || we_sent_start_) {
    return cancel("m.unexpected_message", "unexpected start");
  }
  // Each algorithm has a single supported value, so there is nothing to negotiate: the start must
  // offer all of them, and emoji too.
  if (text(content, "method") != kMethod || !offers(content, "key_agreement_protocols", kKeyAgreement) ||
      !offers(content, "hashes", kHash) || !offers(content, "message_authentication_codes", kMac) ||
      !offers(content, "short_authentication_string", "emoji")) {
    return cancel("m.unknown_method", "no common key agreement");
  }
  auto sas = SasKeyAgreement::create();
  if (!sas) {
    return cancel("m.user", "could not create the key agreement");
  }
  sas_.emplace(std::move(*sas));
  start_content_ = content;
  // The commitment fixes our public key before we have seen the starter's. Without it a responder
  // could choose its key afterwards to steer the short string.
  send("m.key.verification.accept", json{{"method", kMethod},
                                         {"key_agreement_protocol", kKeyAgreement},
                                         {"hash", kHash},
                                         {"message_authentication_code", kMac},
                                         {"short_authentication_string", {"decimal", "emoji"}},
                                         {"commitment", commitment_of(sas_->public_key(), content)}});
  state_ = VerificationState::started;
}

void SasVerification::on_accept(const json& content) {
  // A stored commitment shows that an accept was already handled. The state stays started until
  // the keys arrive, so it cannot tell a second accept apart.
  if (!we_sent_start_ || state_ != VerificationState::started || !their_commitment_.empty()) {
    return cancel("m.unexpected_message", "unexpected accept");
  }
  if (text(content, "key_agreement_protocol") != kKeyAgreement || text(content, "hash") != kHash ||
      text(content, "message_authentication_code") != kMac) {
    return cancel("m.unknown_method", "no common key agreement");
  }
  // Stored before our key is sent, so the peer is bound by the time it learns the key.
  their_commitment_ = text(content, "commitment");
  send("m.key.verification.key", json{{"key", sas_->public_key()}});
}

// Runs on both sides with different duties: the starter has already sent its key and now checks
// the commitment, while the responder replies with its own key.
void SasVerification::on_key(const json& content) {
  if (state_ != VerificationState::started || !sas_ || !their_public_key_.empty()) {
    return cancel("m.unexpected_message", "unexpected key");
  }
  their_public_key_ = text(content, "key");
  if (we_sent_start_) {
    // An empty commitment means no accept with a usable one came first, so the key is refused even
    // before hashing.
    if (their_commitment_.empty() || commitment_of(their_public_key_, start_content_) != their_commitment_) {
      return cancel("m.mismatched_commitment", "the key does not match the commitment");
    }
  } else {
    send("m.key.verification.key", json{{"key", sas_->public_key()}});
  }
  // Comes after the commitment test, so a key that fails it never enters the agreement.
  if (!sas_->set_their_key(their_public_key_)) {
    return cancel("m.key_mismatch", "unusable key");
  }
  compute_sas();
}

std::string SasVerification::sas_info() const {
  // The starter's details come first.
  const VerificationParty& starter = we_sent_start_ ? own_ : them_;
  const VerificationParty& other = we_sent_start_ ? them_ : own_;
  // Roles, not the local view, set the order, so both devices build the same text. With a laptop
  // starting: MATRIX_KEY_VERIFICATION_SAS|@alice:hs|LAPTOP|key|@alice:hs|PHONE|key|txn1.
  const std::string& starter_key = we_sent_start_ ? sas_->public_key() : their_public_key_;
  const std::string& other_key = we_sent_start_ ? their_public_key_ : sas_->public_key();
  return "MATRIX_KEY_VERIFICATION_SAS|" + starter.user_id + "|" + starter.device_id + "|" + starter_key +
         "|" + other.user_id + "|" + other.device_id + "|" + other_key + "|" + transaction_id_;
}

void SasVerification::compute_sas() {
  // Six bytes serve both forms: the emoji use the first 42 bits, the numbers the first 39 bits of
  // the same bytes.
  auto bytes = sas_->generate_bytes(sas_info(), 6);
  if (!bytes) {
    return cancel("m.user", "could not derive the short authentication string");
  }
  emoji_ = sas_emoji(std::span<const std::uint8_t, 6>(bytes->data(), 6));
  decimals_ = sas_decimals(std::span<const std::uint8_t, 5>(bytes->data(), 5));
  state_ = VerificationState::keys_exchanged;
}

// The sender of the MAC comes first, so the two directions give different texts. Sending uses
// (own_, them_), checking uses (them_, own_). There are no separators:
// @alice:hsLAPTOP@alice:hsPHONEtxn1ed25519:LAPTOP follows the fixed prefix.
std::string SasVerification::mac_info(const VerificationParty& from, const VerificationParty& to,
                                      std::string_view key_id) const {
  return "MATRIX_KEY_VERIFICATION_MAC" + from.user_id + from.device_id + to.user_id + to.device_id +
         transaction_id_ + std::string(key_id);
}

Result<void> SasVerification::confirm() {
  if (state_ != VerificationState::keys_exchanged) {
    return fail("verification: nothing to confirm");
  }
  // Must be set before the parked MAC is replayed; on_mac would otherwise just store it again.
  state_ = VerificationState::confirmed;
  send_mac();
  if (their_mac_) {
    // Moved out and cleared first, so the message is handled once. If send_mac has cancelled the
    // flow, on_mac ends in a cancel that does nothing.
    json early = std::move(*their_mac_);
    their_mac_.reset();
    on_mac(early);
  }
  return {};
}

void SasVerification::send_mac() {
  json macs = json::object();
  std::string key_ids;
  for (const auto& [key_id, key] : own_keys_) {  // std::map: sorted ids
    auto mac = sas_->mac(key, mac_info(own_, them_, key_id));
    if (!mac) {
      return cancel("m.user", "could not compute the MAC");
    }
    macs[key_id] = *mac;
    // Builds the comma-separated id list, for example "ed25519:LAPTOP,ed25519:MASTER". The
    // receiver rebuilds it in sorted order, so the order here must be sorted too.
    key_ids += (key_ids.empty() ? "" : ",") + key_id;
  }
  // Covers the list itself, so adding or removing a key on the way is noticed even if the
  // remaining MACs are right.
  auto keys_mac = sas_->mac(key_ids, mac_info(own_, them_, "KEY_IDS"));
  if (!keys_mac) {
    return cancel("m.user", "could not compute the MAC");
  }
  send("m.key.verification.mac", json{{"mac", macs}, {"keys", *keys_mac}});
  mac_sent_ = true;
}

void SasVerification::on_mac(const json& content) {
  // The peer's user may confirm first. Its MAC is then kept until confirm, because accepting it
  // now would skip our user's comparison.
  if (state_ == VerificationState::keys_exchanged) {
    their_mac_ = content;  // checked once our user has compared the emoji
    return;
  }
  if (state_ != VerificationState::confirmed) {
    return cancel("m.unexpected_message", "unexpected mac");
  }
  const json macs = content.value("mac", json::object());
  if (!macs.is_object() || macs.empty()) {
    return cancel("m.key_mismatch", "no keys to check");
  }
  std::vector<std::string> ids;
  for (const auto& [key_id, value] : macs.items()) {
    ids.push_back(key_id);
  }
  // Gives the same order as the sender's map, on which the joined text and its MAC depend.
  std::sort(ids.begin(), ids.end());
  std::string joined;
  for (const auto& id : ids) {
    joined += (joined.empty() ? "" : ",") + id;
  }
  auto expected_keys_mac = sas_->mac(joined, mac_info(them_, own_, "KEY_IDS"));
  if (!expected_keys_mac || *expected_keys_mac != text(content, "keys")) {
    return cancel("m.key_mismatch", "the list of keys does not match");
  }
  // An unset lookup yields no known keys, which ends in the cancel for the unverified device key
  // below.
  auto known = their_keys_ ? their_keys_(them_) : std::map<std::string, std::string>{};
  std::map<std::string, std::string> verified;
  for (const auto& id : ids) {
    auto key = known.find(id);
    if (key == known.end()) {
      continue;  // a key we do not know cannot be vouched for
    }
    auto expected = sas_->mac(key->second, mac_info(them_, own_, id));
    // An unknown id is skipped, but a known key with a wrong MAC ends the whole verification, even
    // if others matched.
    if (!expected || !macs[id].is_string() || *expected != macs[id].get<std::string>()) {
      return cancel("m.key_mismatch", "a key does not match");
    }
    verified.emplace(id, key->second);
  }
  // Skipping unknown ids could leave nothing useful. The device being verified must itself be
  // among the matches; for LAPTOP that is "ed25519:LAPTOP".
  if (!verified.contains("ed25519:" + them_.device_id)) {
    return cancel("m.key_mismatch", "the device key was not verified");
  }
  // Published only after all tests have passed, so a failed run leaves verified_keys_ as it was.
  verified_keys_ = std::move(verified);
  send("m.key.verification.done", json::object());
  done_sent_ = true;
  finish_if_ready();
}

// Called after sending our done and after receiving theirs; whichever happens second completes the
// flow.
void SasVerification::finish_if_ready() {
  if (done_sent_ && done_received_) {
    state_ = VerificationState::done;
  }
}

}  // namespace brelk::matrix::crypto
