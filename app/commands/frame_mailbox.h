#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/commands/invocation.h"
#include "base/error/error.h"
#include "base/runtime/clock.h"

namespace brelk::commands {

struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t seq = 0;
  Bytes jpeg;
};

// The newest frame of one picture, shared by its producer and its readers. A new frame replaces
// the previous one; frames are never queued.
class FrameMailbox {
 public:
  using Wake = std::function<void()>;

  // Stores the frame and wakes every waiting reader.
  void store(Frame frame);
  // Drops the frame, marks the mailbox closed and wakes every waiting reader.
  void close();

  bool closed() const;

  // Registers a one-shot wake-up, called on the next store or close while its owner keeps it.
  void on_next_change(std::weak_ptr<const Wake> wake);

  // The frame message (u32 width, u32 height, u64 seq little-endian, then the JPEG) when a frame
  // newer than `after` is stored; an error "closed" when the mailbox is closed.
  Result<std::optional<Bytes>> take_newer(std::uint64_t after) const;

 private:
  void wake_all(std::unique_lock<std::mutex> lock);

  mutable std::mutex mutex_;
  std::optional<Frame> frame_;
  bool closed_ = false;
  std::vector<std::weak_ptr<const Wake>> waiters_;
};

// The frame message of one frame.
Bytes frame_message(const Frame& frame);

// Mailboxes by id; ids are positive and never reused.
class FrameMailboxes {
 public:
  struct Slot {
    std::uint64_t id = 0;
    std::shared_ptr<FrameMailbox> mailbox;
  };

  Slot open();
  std::shared_ptr<FrameMailbox> find(std::uint64_t id) const;
  // Closes the mailbox, wakes its readers and forgets the id; an unknown id is ignored.
  void close(std::uint64_t id);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<FrameMailbox>> mailboxes_;
};

constexpr std::chrono::milliseconds kFramePollWait{1500};

// Waits up to 1.5 s of `clock`'s time for a frame newer than `after`: its frame message, or zero
// bytes when none came; "closed" when the mailbox is unknown or gets closed.
rt::Task<Result<Bytes>> poll_frame(const FrameMailboxes& mailboxes, std::uint64_t id, std::uint64_t after,
                                   rt::Clock& clock);

}  // namespace brelk::commands
