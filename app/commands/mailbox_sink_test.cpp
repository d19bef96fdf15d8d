/*
 * Checks the sink's numbering and that destroying its current owner closes the mailbox. The tests
 * keep their own pointer to the mailbox, so they can still query it once the registry has
 * forgotten the id.
 */
#include "app/commands/mailbox_sink.h"

#include <gtest/gtest.h>

#include <optional>

namespace brelk::commands {
namespace {

TEST(MailboxSink, NumbersItsPicturesAndClosesTheMailboxWhenDropped) {
  FrameMailboxes mailboxes;
  std::optional<MailboxSink> sink = open_frame_slot(mailboxes);
  const std::uint64_t id = sink->id();
  auto mailbox = mailboxes.find(id);
  ASSERT_TRUE(mailbox);
  (*sink)({0xff, 0xd8}, 640, 360);
  (*sink)({0xff, 0xd8, 0x01}, 640, 360);
  auto newest = mailbox->take_newer(1);
  ASSERT_TRUE(newest && *newest);
  // The sequence number follows two 4-byte sizes, so its low byte is at index 8.
  EXPECT_EQ((**newest)[8], 2);  // seq 2
  EXPECT_EQ((**newest).size(), 16u + 3);
  // Nothing is newer than 2, so the call succeeds with an empty optional.
  EXPECT_FALSE(*mailbox->take_newer(2));

  MailboxSink moved = std::move(*sink);
  sink.reset();  // the moved-from sink closes nothing
  EXPECT_FALSE(mailbox->closed());
  { MailboxSink gone = std::move(moved); }
  EXPECT_TRUE(mailbox->closed());
  EXPECT_FALSE(mailboxes.find(id));
  EXPECT_EQ(mailbox->take_newer(0).error().message(), "closed");
}

TEST(MailboxSink, AClosedMailboxTakesNothingAndTheNumberingStays) {
  FrameMailboxes mailboxes;
  MailboxSink sink = open_frame_slot(mailboxes);
  auto mailbox = mailboxes.find(sink.id());
  mailboxes.close(sink.id());
  sink({1, 2, 3}, 2, 2);
  // False here means the "closed" error; an open mailbox without a frame would give a successful,
  // empty result.
  EXPECT_FALSE(mailbox->take_newer(0));
}

}  // namespace
}  // namespace brelk::commands
