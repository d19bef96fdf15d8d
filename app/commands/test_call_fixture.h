#pragma once

// What the call command tests share: the homeserver double (with the media-server double once a test
// starts it), a pool the commands run on, call devices, the application state holding the call, frame
// mailboxes and the command table the tested commands bind into.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/thread_pool.hpp>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/commands/frame_mailbox.h"
#include "app/commands/test_command_calls.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/state/app_state.h"
#include "core/voice/test_call_device.h"

namespace brelk::commands::testing {

class CallCommandsFixture : public ::testing::Test {
 protected:
  // A fresh folder for the devices' stores, named after `prefix`.
  void make_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / (prefix + "-XXXXXX")).string();
    folder_ = ::mkdtemp(pattern.data());
  }

  void TearDown() override {
    if (call_) {
      (void)run(call_->leave_voice());
      call_.reset();
    }
    set_voice(nullptr);
    devices_.clear();
    pool_.join();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  template <class T>
  T run(rt::Task<T> task) {
    return run_on(pool_, std::move(task));
  }
  Result<Answer> call(std::string_view name, nlohmann::json payload = nlohmann::json::object(),
                      std::string window = "main") {
    return call_command(table_, pool_, name, std::move(payload), std::move(window));
  }
  nlohmann::json answer(std::string_view name, nlohmann::json payload = nlohmann::json::object(),
                        std::string window = "main") {
    return answer_of(table_, pool_, name, std::move(payload), std::move(window));
  }

  void set_voice(std::shared_ptr<voice::VoiceSession> session) {
    run([](state::Brelk brelk, std::shared_ptr<voice::VoiceSession> held) -> rt::Task<int> {
      auto state = co_await brelk->lock();
      state->voice = std::move(held);
      co_return 0;
    }(brelk_, std::move(session)));
  }

  // The next picture of a preview's or watch's mailbox after `after`, as its frame message (header and
  // JPEG).
  std::optional<Bytes> next_picture(const nlohmann::json& opened, std::uint64_t after = 0) {
    auto got = run(poll_frame(mailboxes_, opened["mailbox"].get<std::uint64_t>(), after, rt::real_clock()));
    if (!got || got->empty()) {
      return std::nullopt;
    }
    return *got;
  }

  homeserver::Server server_;
  std::unique_ptr<mediaserver::MediaServer> media_;
  boost::asio::thread_pool pool_{4};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<voice::testing::CallDevice>> devices_;
  std::shared_ptr<voice::VoiceSession> call_;
  FrameMailboxes mailboxes_;
  state::Brelk brelk_ = state::make_brelk();
  CommandTable table_;
};

}  // namespace brelk::commands::testing
