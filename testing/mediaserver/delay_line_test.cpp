/*
 * Runs the delay line in real time against a feed that records what reaches it. The line's thread
 * writes the record while the test thread waits on it, so both go through the feed's mutex.
 */
#include "testing/mediaserver/delay_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace brelk::mediaserver {
namespace {

using namespace std::chrono_literals;

// Notes the first byte of every packet pushed to it.
class RecordingFeed final : public mediaroom::LocalRtpFeed {
 public:
  void push(std::span<const std::uint8_t> packet) override {
    std::lock_guard lock(mutex_);
    got_.push_back(packet.empty() ? 0 : packet[0]);
    changed_.notify_all();
  }
  void release() override {}
  std::uint32_t ssrc() const override { return 1; }
  std::string mid() const override { return "0"; }

  // Returns once `count` packets are in, or after ten seconds with whatever has come, so callers
  // must check the size.
  std::vector<std::uint8_t> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return got_.size() >= count; });
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> got_;
};

TEST(DelayLine, EveryPacketComesThroughSomeOvertakingOthers) {
  auto feed = std::make_shared<RecordingFeed>();
  std::vector<std::uint8_t> sent;
  {
    DelayLine line(30ms);
    // Each packet carries its own number, so sorting what arrived shows whether one was lost or
    // doubled.
    for (std::uint8_t i = 0; i < 50; ++i) {
      sent.push_back(i);
      const std::uint8_t packet[] = {i, 0, 0};
      line.push(feed, packet);
    }
    // Waits inside the block, since leaving it destroys the line and whatever it still holds.
    auto got = feed->wait_for(sent.size());
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_FALSE(std::ranges::is_sorted(got)) << "the delays differ, so the order changes";
    std::ranges::sort(got);
    EXPECT_EQ(got, sent);
  }
}

TEST(DelayLine, WhatIsHeldWhenItEndsIsDropped) {
  auto feed = std::make_shared<RecordingFeed>();
  {
    DelayLine line(10s);
    const std::uint8_t packet[] = {1};
    line.push(feed, packet);
  }
  // The line's thread has been joined, so nothing more can arrive and a count of 0 returns at
  // once.
  EXPECT_TRUE(feed->wait_for(0).empty());
}

}  // namespace
}  // namespace brelk::mediaserver
