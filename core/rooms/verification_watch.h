#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/rooms/verification_progress.h"
#include "core/state/session_hooks.h"

namespace brelk::matrix {
class Encryption;
}

namespace brelk::rooms {

// Hands every verification step `encryption` reports to `progress`, from now on (replacing the
// encryption's earlier verification listener).
void follow_verifications(matrix::Encryption& encryption, std::shared_ptr<VerificationProgress> progress);

// The session's verification records, sent as client events (emitted as `brelk://verify`).
class VerificationWatch final : public state::VerificationLink {
 public:
  void follow_verifications(std::shared_ptr<matrix::Client> client,
                            rt::UnboundedSender<state::ClientEvent> events) override;
  void spawn_request_watch(std::shared_ptr<matrix::Client> client, std::string sender, std::string flow_id,
                           rt::UnboundedSender<state::ClientEvent> events) override;

 private:
  // The progress of the client's encryption, followed from the first call on; null without encryption.
  std::shared_ptr<VerificationProgress> progress_of(const std::shared_ptr<matrix::Client>& client,
                                                    rt::UnboundedSender<state::ClientEvent> events);

  std::mutex mutex_;
  std::weak_ptr<void> followed_;  // the encryption being followed
  std::shared_ptr<VerificationProgress> progress_;
};

}  // namespace brelk::rooms
