#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/filter.h"
#include "base/log/subscriber.h"

namespace brelk::route::testing {

// The router's log lines ("level message"), from a subscriber installed once per test program.
class LogLines {
 public:
  LogLines() {
    static const bool installed = [] {
      auto filter = log::Filter::parse("info", [](const std::string&) {});
      return log::install_global(std::make_unique<log::Subscriber>(filter, sink())).has_value();
    }();
    EXPECT_TRUE(installed);
    sink()->clear();
  }

  std::vector<std::string> lines() const { return sink()->lines(); }

  // A line holding `text`.
  bool has(const std::string& text) const { return sink()->has(text); }

  // Waits, at most `limit`, for a line holding `text` (lines other threads log).
  bool wait_for(const std::string& text, std::chrono::milliseconds limit) const {
    return sink()->wait_for(text, limit);
  }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::vector<std::string> lines() {
      std::lock_guard lock(mutex_);
      return lines_;
    }
    void clear() {
      std::lock_guard lock(mutex_);
      lines_.clear();
    }
    bool has(const std::string& text) {
      std::lock_guard lock(mutex_);
      return holds(text);
    }
    bool wait_for(const std::string& text, std::chrono::milliseconds limit) {
      std::unique_lock lock(mutex_);
      return logged_.wait_for(lock, limit, [&] { return holds(text); });
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
      lines_.push_back(fmt::format("{} {}", spdlog::level::to_string_view(message.level),
                                   std::string_view(message.payload.data(), message.payload.size())));
      logged_.notify_all();
    }
    void flush_() override {}

   private:
    bool holds(const std::string& text) const {
      return std::any_of(lines_.begin(), lines_.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    std::vector<std::string> lines_;
    std::condition_variable_any logged_;
  };

  static std::shared_ptr<Sink> sink() {
    static auto shared = std::make_shared<Sink>();
    return shared;
  }
};

}  // namespace brelk::route::testing
