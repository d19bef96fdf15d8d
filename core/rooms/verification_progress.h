#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/records/account.h"

// Device verification as the UI follows it: the steps a verification flow reports become
// `VerificationFlow` records, in the order "waiting"/"incoming", "emoji", "confirmed", then "done" or
// "cancelled".
namespace brelk::rooms {

enum class VerificationPhase { requested, ready, started, keys_exchanged, confirmed, done, cancelled };

// Where one verification stands after a change.
struct VerificationStep {
  std::string flow_id;
  std::string user_id;    // the other side's user
  std::string device_id;  // the other device, "" until known
  std::optional<std::string> device_name{};
  VerificationPhase phase = VerificationPhase::requested;
  bool we_started = false;
  std::vector<std::pair<std::string, std::string>>
      emojis{};  // symbol and description, once keys are exchanged
  std::optional<std::array<std::uint16_t, 3>> decimals{};
  std::optional<std::string> reason{};         // of a cancellation
  std::optional<std::string> start_failure{};  // this side could not start the emoji comparison
};

// One flow's records. Each record is a full copy of the flow's current one; nothing follows "done" or a
// cancellation of the flow. A failed start of this side's comparison is reported as "cancelled" but the
// flow is still followed, so a comparison the other side starts afterwards reaches "emoji".
class FlowProgress {
 public:
  std::vector<records::VerificationFlow> on_step(const VerificationStep& step);
  bool ended() const { return ended_; }

 private:
  std::optional<records::VerificationFlow> record_;
  bool start_failure_told_ = false;
  bool ended_ = false;
};

// Every flow of one device, each followed by its own `FlowProgress`; records go to `send`. Thread-safe.
class VerificationProgress {
 public:
  explicit VerificationProgress(std::function<void(const records::VerificationFlow&)> send)
      : send_(std::move(send)) {}

  void on_step(const VerificationStep& step);

 private:
  std::function<void(const records::VerificationFlow&)> send_;
  std::mutex mutex_;
  std::map<std::string, FlowProgress> flows_;
};

}  // namespace brelk::rooms
