#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

namespace brelk::audio {

// Cuts a byte stream of any chunking into whole periods. Memory is set aside once.
class PeriodFramer {
 public:
  explicit PeriodFramer(std::size_t period_bytes) : buffer_(period_bytes) {}

  std::size_t period_bytes() const { return buffer_.size(); }
  std::size_t pending() const { return filled_; }

  // Calls on_period(std::span<const std::byte>) for every period completed by `data`.
  template <typename OnPeriod>
  void push(std::span<const std::byte> data, OnPeriod&& on_period) {
    while (!data.empty()) {
      std::size_t take = std::min(data.size(), buffer_.size() - filled_);
      std::memcpy(buffer_.data() + filled_, data.data(), take);
      filled_ += take;
      data = data.subspan(take);
      if (filled_ == buffer_.size()) {
        filled_ = 0;
        on_period(std::span<const std::byte>(buffer_));
      }
    }
  }

  // The same for `count` zero bytes (a gap the server reported in a recording).
  template <typename OnPeriod>
  void push_zeros(std::size_t count, OnPeriod&& on_period) {
    while (count > 0) {
      std::size_t take = std::min(count, buffer_.size() - filled_);
      std::memset(buffer_.data() + filled_, 0, take);
      filled_ += take;
      count -= take;
      if (filled_ == buffer_.size()) {
        filled_ = 0;
        on_period(std::span<const std::byte>(buffer_));
      }
    }
  }

 private:
  std::vector<std::byte> buffer_;
  std::size_t filled_ = 0;
};

}  // namespace brelk::audio
