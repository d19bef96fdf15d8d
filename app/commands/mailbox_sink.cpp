/*
 * Numbers one producer's pictures, stores them in its mailbox and closes that mailbox through the
 * registry on destruction. A null `mailbox_` marks a moved-from sink, which neither stores nor
 * closes.
 */
#include "app/commands/mailbox_sink.h"

#include <utility>

namespace brelk::commands {

MailboxSink::MailboxSink(FrameMailboxes& mailboxes, FrameMailboxes::Slot slot)
    : mailboxes_(&mailboxes), id_(slot.id), mailbox_(std::move(slot.mailbox)) {}

MailboxSink::MailboxSink(MailboxSink&& other) noexcept
    : mailboxes_(other.mailboxes_), id_(other.id_), mailbox_(std::move(other.mailbox_)), seq_(other.seq_) {}

MailboxSink::~MailboxSink() {
  if (mailbox_) {
    mailboxes_->close(id_);
  }
}

void MailboxSink::operator()(Bytes jpeg, std::uint32_t width, std::uint32_t height) {
  if (!mailbox_ || mailbox_->closed()) {
    return;
  }
  // The number advances only past the check above; the first picture gets 1, which a poll with
  // `after` 0 accepts.
  mailbox_->store(Frame{.width = width, .height = height, .seq = ++seq_, .jpeg = std::move(jpeg)});
}

MailboxSink open_frame_slot(FrameMailboxes& mailboxes) {
  return MailboxSink(mailboxes, mailboxes.open());
}

}  // namespace brelk::commands
