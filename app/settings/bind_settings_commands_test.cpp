#include "app/settings/bind_settings_commands.h"

#include <gtest/gtest.h>

#include "app/commands/test_command_calls.h"
#include "core/audio/stages.h"
#include "platform/audio/fake_audio_devices.h"

namespace brelk::app {
namespace {

using nlohmann::json;

class QuietPublisher final : public state::Publisher {
 public:
  void request() override {}
  rt::Task<void> publish() override { co_return; }
};

class SettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bind_settings_commands(table_, {brelk_, publisher_, blocking_, engine_}));
  }
  json answer(std::string_view name) { return commands::testing::answer_of(table_, pool_, name); }

  commands::CommandTable table_;
  state::Brelk brelk_ = state::make_brelk();
  QuietPublisher publisher_;
  // Before the blocking pool: a command's coroutine can still hold this pool's executor on a blocking
  // thread after its answer arrived, so those threads must be joined first.
  boost::asio::thread_pool pool_{1};
  rt::BlockingPool blocking_{1};
  audio::FakeAudioDevices devices_;
  std::shared_ptr<audio_engine::AudioEngine> engine_ = std::make_shared<audio_engine::AudioEngine>(
      devices_, rt::real_clock(), audio_engine::pass_through_stages());
};

TEST_F(SettingsCommands, TheUsageAnswerNamesItsFourAudioCountersAndNoCallOutsideOne) {
  const json full = answer("brelk_usage_full");
  EXPECT_EQ(full["audio"], (json{{"framesIn", 0}, {"framesSent", 0}, {"framesOut", 0}, {"gated", 0}}));
  EXPECT_TRUE(full["net"].is_null());
  EXPECT_EQ(full["inVoice"], false);
  EXPECT_GT(full["usage"]["rss_kib"].get<std::uint64_t>(), 0u);
  EXPECT_GE(full["usage"]["cpus"].get<std::uint64_t>(), 1u);
}

}  // namespace
}  // namespace brelk::app
