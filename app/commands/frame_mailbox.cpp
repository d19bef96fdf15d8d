/*
 * Keeps the newest picture of each mailbox and lets coroutines poll for one they have not seen. A
 * poll registers a wake-up, looks at the stored frame and then sleeps on a channel; a store or
 * close fires the registered wake-ups, and the poll goes round to register and look again. The
 * registry and each mailbox have their own mutex, and neither is held while a wake-up runs or a
 * poll sleeps.
 */
#include "app/commands/frame_mailbox.h"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace brelk::commands {
namespace {

using WakeChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// Holds the channel for as long as its wait may still be cancelled: the wait that loses the race with the
// deadline is cancelled from another thread, maybe after the poll has ended.
rt::Task<void> wait_for_wake(std::shared_ptr<WakeChannel> wake) {
  co_await wake->async_receive(boost::asio::use_awaitable);
}

}  // namespace

void FrameMailbox::store(Frame frame) {
  std::unique_lock lock(mutex_);
  // Closing is final, so a frame from a producer that is still running is dropped here instead of
  // refilling what close() emptied.
  if (closed_) {
    return;
  }
  frame_ = std::move(frame);
  wake_all(std::move(lock));
}

bool FrameMailbox::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void FrameMailbox::close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  frame_.reset();
  wake_all(std::move(lock));
}

void FrameMailbox::on_next_change(std::weak_ptr<const Wake> wake) {
  std::lock_guard lock(mutex_);
  // A poll that ends without being woken leaves an expired entry behind; pruning at each
  // registration stops these piling up while no frame arrives.
  std::erase_if(waiters_, [](const auto& waiter) { return waiter.expired(); });
  waiters_.push_back(std::move(wake));
}

// Takes over the caller's lock so that it can release the mutex before calling out: a wake-up may
// then use this mailbox without deadlocking.
void FrameMailbox::wake_all(std::unique_lock<std::mutex> lock) {
  // Emptying the list is what makes a wake-up one-shot; a reader that wants another must register
  // again.
  auto waiters = std::exchange(waiters_, {});
  lock.unlock();
  for (auto& waiter : waiters) {
    if (auto wake = waiter.lock()) {
      (*wake)();
    }
  }
}

Result<std::optional<Bytes>> FrameMailbox::take_newer(std::uint64_t after) const {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return fail("closed");
  }
  // Strictly newer: with frame 5 stored, `after` 4 gets the message and `after` 5 gets an empty
  // optional.
  if (frame_ && frame_->seq > after) {
    return frame_message(*frame_);
  }
  return std::optional<Bytes>();
}

Bytes frame_message(const Frame& frame) {
  Bytes message;
  message.reserve(16 + frame.jpeg.size());
  auto put = [&message](std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      // Low byte first, whatever the host's byte order: a width of 640 (0x280) in 4 bytes becomes
      // 80 02 00 00.
      message.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  };
  put(frame.width, 4);
  put(frame.height, 4);
  put(frame.seq, 8);
  message.insert(message.end(), frame.jpeg.begin(), frame.jpeg.end());
  return message;
}

FrameMailboxes::Slot FrameMailboxes::open() {
  std::lock_guard lock(mutex_);
  Slot slot{next_id_++, std::make_shared<FrameMailbox>()};
  mailboxes_.emplace(slot.id, slot.mailbox);
  return slot;
}

std::shared_ptr<FrameMailbox> FrameMailboxes::find(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto found = mailboxes_.find(id);
  return found == mailboxes_.end() ? nullptr : found->second;
}

void FrameMailboxes::close(std::uint64_t id) {
  std::shared_ptr<FrameMailbox> mailbox;
  {
    std::lock_guard lock(mutex_);
    auto found = mailboxes_.find(id);
    if (found == mailboxes_.end()) {
      return;
    }
    mailbox = std::move(found->second);
    mailboxes_.erase(found);
  }
  // Runs after the registry's lock is released, so waking readers does not hold up open() or
  // find(); the local pointer keeps the mailbox alive once its entry is erased.
  mailbox->close();
}

rt::Task<Result<Bytes>> poll_frame(const FrameMailboxes& mailboxes, std::uint64_t id, std::uint64_t after,
                                   rt::Clock& clock) {
  // Shared ownership keeps the mailbox valid if its id is closed during the wait. `clock` is only
  // borrowed and must outlive the poll.
  std::shared_ptr<FrameMailbox> mailbox = mailboxes.find(id);
  if (!mailbox) {
    co_return fail("closed");
  }
  auto executor = co_await boost::asio::this_coro::executor;
  const auto deadline = clock.now() + kFramePollWait;
  // One slot is enough: a wake-up that comes before the wait starts stays in the channel.
  auto wake = std::make_shared<WakeChannel>(executor, 1);
  // The mailbox holds this only weakly and it holds the channel weakly, so a finished poll is not
  // kept alive by its registration. A full channel may refuse the send, since one pending wake-up
  // is already enough.
  auto waker = std::make_shared<const FrameMailbox::Wake>([weak = std::weak_ptr<WakeChannel>(wake)] {
    if (auto channel = weak.lock()) {
      channel->try_send(boost::system::error_code());
    }
  });
  while (true) {
    // Register before looking, so a frame stored between the look and the wait still wakes us.
    mailbox->on_next_change(waker);
    auto newer = mailbox->take_newer(after);
    if (!newer) {
      co_return fail(newer.error());
    }
    if (*newer) {
      co_return std::move(**newer);
    }
    // Checked after the look, so a newer frame found at the deadline is still returned.
    if (clock.now() >= deadline) {
      co_return Bytes();
    }
    // Waits only for the time left: a wake-up at 400 ms that brings no newer frame leaves 1100 ms,
    // so repeated stores cannot stretch the poll.
    if (!co_await rt::with_timeout(clock, deadline - clock.now(), wait_for_wake(wake), "no frame")) {
      co_return Bytes();
    }
  }
}

}  // namespace brelk::commands
