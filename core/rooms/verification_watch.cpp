/*
 * Connects the encryption's verification updates to the records sent as client events. Each update
 * is translated into a step and handed to a `VerificationProgress`, whose records go out through
 * the event sender. `VerificationWatch` keeps one progress per followed encryption and replaces it
 * when the client's encryption is a different object, so both of its entry points share the same
 * flow history.
 */
#include "core/rooms/verification_watch.h"

#include "base/records/record.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/sync_context.h"

namespace brelk::rooms {

namespace {

// The switch has no default, which lets compilers warn when a state is added without a mapping;
// the final return covers values outside the enum.
VerificationPhase phase_of(matrix::crypto::VerificationState state) {
  using matrix::crypto::VerificationState;
  switch (state) {
    case VerificationState::requested:
      return VerificationPhase::requested;
    case VerificationState::ready:
      return VerificationPhase::ready;
    case VerificationState::started:
      return VerificationPhase::started;
    case VerificationState::keys_exchanged:
      return VerificationPhase::keys_exchanged;
    case VerificationState::confirmed:
      return VerificationPhase::confirmed;
    case VerificationState::done:
      return VerificationPhase::done;
    case VerificationState::cancelled:
      return VerificationPhase::cancelled;
  }
  return VerificationPhase::requested;
}

// A cancellation's own words; its code only when it gave none.
std::optional<std::string> cancel_text(const matrix::Encryption::VerificationUpdate& update) {
  if (update.cancel_reason && !update.cancel_reason->empty()) {
    return update.cancel_reason;
  }
  return update.cancel_code;
}

VerificationStep step_of(const matrix::Encryption::VerificationUpdate& update) {
  VerificationStep step{.flow_id = update.flow_id,
                        .user_id = update.them.user_id,
                        .device_id = update.them.device_id,
                        .device_name = update.device_name,
                        .phase = phase_of(update.state),
                        .we_started = update.we_started,
                        .reason = cancel_text(update),
                        .start_failure = update.start_failure};
  // Without emoji the list stays empty, and the decimals may still be set on their own.
  if (update.emoji) {
    for (const auto& emoji : *update.emoji) {
      step.emojis.emplace_back(emoji.symbol, emoji.name);
    }
  }
  if (update.decimals) {
    // Brace initialisation refuses implicit narrowing, hence the casts. The decimals of a short
    // authentication string lie between 1000 and 9191, so 16 bits hold them.
    step.decimals = std::array<std::uint16_t, 3>{static_cast<std::uint16_t>((*update.decimals)[0]),
                                                 static_cast<std::uint16_t>((*update.decimals)[1]),
                                                 static_cast<std::uint16_t>((*update.decimals)[2])};
  }
  return step;
}

}  // namespace

void follow_verifications(matrix::Encryption& encryption, std::shared_ptr<VerificationProgress> progress) {
  encryption.on_verification(
      [progress = std::move(progress)](const matrix::Encryption::VerificationUpdate& update) {
        progress->on_step(step_of(update));
      });
}

std::shared_ptr<VerificationProgress> VerificationWatch::progress_of(
    const std::shared_ptr<matrix::Client>& client, rt::UnboundedSender<state::ClientEvent> events) {
  // A missing client, sync side or encryption each ends in null, and nothing is followed.
  auto sync = client ? client->sync_context() : nullptr;
  auto encryption = sync ? std::dynamic_pointer_cast<matrix::Encryption>(sync->crypto()) : nullptr;
  if (!encryption) {
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  // The weak pointer recognises the same encryption without keeping it alive. Once that object is
  // gone, `lock()` gives null, which differs from any live encryption, so the new one gets a fresh
  // progress.
  if (followed_.lock() != encryption) {
    followed_ = encryption;
    progress_ =
        std::make_shared<VerificationProgress>([events](const records::VerificationFlow& flow) mutable {
          events.send(state::VerificationEvent{flow});
        });
    // The qualifier is needed, as the member function of the same name would hide the free one.
    // Registering under the lock keeps two callers from both installing a listener.
    rooms::follow_verifications(*encryption, progress_);
  }
  return progress_;
}

void VerificationWatch::follow_verifications(std::shared_ptr<matrix::Client> client,
                                             rt::UnboundedSender<state::ClientEvent> events) {
  progress_of(client, std::move(events));
}

void VerificationWatch::spawn_request_watch(std::shared_ptr<matrix::Client> client, std::string sender,
                                            std::string flow_id,
                                            rt::UnboundedSender<state::ClientEvent> events) {
  // Normally followed since the session's start; a request seen first here still gets its first record.
  if (auto progress = progress_of(client, std::move(events))) {
    // The phase defaults to `requested` and `we_started` to false, so an unseen flow gets its
    // "incoming" record. For a flow already followed this step sends nothing, and the empty device
    // id leaves a known device in place.
    progress->on_step({.flow_id = std::move(flow_id), .user_id = std::move(sender), .device_id = ""});
  }
}

}  // namespace brelk::rooms
