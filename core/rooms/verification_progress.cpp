/*
 * Turns the steps of verification flows into records, sending one when a flow is first seen and
 * then on changes of state. A map keyed by flow id gives each flow its own progress, which
 * remembers the last record and whether the flow has ended.
 */
#include "core/rooms/verification_progress.h"

namespace brelk::rooms {

namespace {

// The first record of a flow.
records::VerificationFlow flow_from_step(const VerificationStep& step) {
  records::VerificationFlow flow;
  flow.flow_id = step.flow_id;
  flow.user_id = step.user_id;
  flow.we_started = step.we_started;
  flow.state = step.we_started ? "waiting" : "incoming";
  return flow;
}

}  // namespace

std::vector<records::VerificationFlow> FlowProgress::on_step(const VerificationStep& step) {
  std::vector<records::VerificationFlow> sent;
  if (ended_) {
    return sent;
  }
  const bool first = !record_;
  if (first) {
    record_ = flow_from_step(step);
  }
  records::VerificationFlow& record = *record_;
  // A step without a device id keeps the device learned earlier.
  if (!step.device_id.empty()) {
    record.device_id = step.device_id;
    record.device_name = step.device_name;
  }
  // Sent before the phase is handled, so a flow first seen at `keys_exchanged` yields two records:
  // "incoming" or "waiting", then "emoji".
  if (first) {
    sent.push_back(record);
  }
  const auto enter = [&](std::string state) {
    if (record.state != state) {
      record.state = std::move(state);
      sent.push_back(record);
    }
  };
  switch (step.phase) {
    case VerificationPhase::requested:
      break;
    case VerificationPhase::ready:
    case VerificationPhase::started:
      if (step.start_failure && !start_failure_told_) {
        start_failure_told_ = true;
        record.reason = step.start_failure;
        enter("cancelled");
      }
      break;
    case VerificationPhase::keys_exchanged:
      record.emojis = step.emojis;
      record.decimals = step.decimals;
      // Drops the text of an earlier failed start, which would otherwise travel with the "emoji"
      // record.
      record.reason.reset();
      enter("emoji");
      break;
    case VerificationPhase::confirmed:
      enter("confirmed");
      break;
    case VerificationPhase::done:
      enter("done");
      ended_ = true;
      break;
    case VerificationPhase::cancelled:
      record.reason = step.reason;
      record.state.clear();  // a cancellation is always told, even after a failed start
      enter("cancelled");
      ended_ = true;
      break;
  }
  return sent;
}

void VerificationProgress::on_step(const VerificationStep& step) {
  // Sent under the lock: the records of one flow keep their order whichever thread reports a step.
  std::lock_guard lock(mutex_);
  // An unknown id creates its entry here. Ended flows stay in the map, so their late steps send
  // nothing. `send_` must not call back into `on_step`, because the mutex is not recursive.
  for (const auto& record : flows_[step.flow_id].on_step(step)) {
    send_(record);
  }
}

}  // namespace brelk::rooms
