#pragma once

#include <cstdint>
#include <memory>

#include "app/commands/frame_mailbox.h"

namespace brelk::commands {

// The producer's end of one mailbox (a watched stream, a camera preview): it numbers the pictures it
// stores from 1 and closes the mailbox when it is dropped, so readers hear "closed". Owned by one
// producer, movable to its thread; the registry must outlive it.
class MailboxSink {
 public:
  MailboxSink(FrameMailboxes& mailboxes, FrameMailboxes::Slot slot);
  MailboxSink(MailboxSink&& other) noexcept;
  MailboxSink& operator=(MailboxSink&&) = delete;
  MailboxSink(const MailboxSink&) = delete;
  ~MailboxSink();

  // Stores a picture; a closed mailbox takes nothing and the numbering does not move.
  void operator()(Bytes jpeg, std::uint32_t width, std::uint32_t height);
  std::uint64_t id() const { return id_; }

 private:
  FrameMailboxes* mailboxes_;
  std::uint64_t id_;
  std::shared_ptr<FrameMailbox> mailbox_;
  std::uint64_t seq_ = 0;
};

// Opens a mailbox: its id for the page and its sink for the producer.
MailboxSink open_frame_slot(FrameMailboxes& mailboxes);

}  // namespace brelk::commands
