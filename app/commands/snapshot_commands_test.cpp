/*
 * The snapshot command is run against a real publisher whose sink, audio view and account are test
 * doubles. The fixture binds the command, and each call looks it up, decodes empty arguments and
 * runs its task to the end on the fixture's io_context. One test calls it signed out and then
 * signed in, checking that it neither emits nor saves.
 */
#include "app/commands/snapshot_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "base/runtime/test_support.h"
#include "core/snapshot/fake_account.h"

namespace brelk::commands {
namespace {

using namespace std::chrono_literals;

class NoSink final : public snapshot::UpdateSink {
 public:
  void emit_update(std::shared_ptr<const std::string>) override {
    ADD_FAILURE() << "the command emits nothing";
  }
  // A main window is reported as present, so a missing window cannot be the reason that nothing is
  // emitted.
  rt::Task<bool> has_main_window() override { co_return true; }
};

class NoAudio final : public snapshot::AudioView {
 public:
  snapshot::AudioFacts audio_facts() override { return {}; }
};

class SnapshotCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bind_snapshot_commands(table_, brelk_, publisher_)); }

  void sign_in() {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->account = std::make_shared<snapshot::testing::FakeAccount>("@me:x");
  }

  Result<Answer> call_snapshot() {
    const CommandTable::Entry* entry = table_.find("brelk_snapshot");
    EXPECT_TRUE(entry && entry->task);
    auto args = Args::decode(entry->spec, nlohmann::json::object());
    EXPECT_TRUE(args);
    // An empty result means that the task did not finish; it is reported and turned into an
    // ordinary failure.
    auto answer = rt::testing::run_to_end(io_, entry->task(CallContext{&app_}, *args));
    EXPECT_TRUE(answer);
    return answer ? std::move(*answer) : fail("unfinished");
  }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  app::FakeAppHandle app_;
  CommandTable table_;
  state::Brelk brelk_ = state::make_brelk();
  NoSink sink_;
  NoAudio audio_;
  people::PeopleShared people_;
  int saves_ = 0;
  // Declared last because it is built from the members above; it is also destroyed first, while
  // they still exist. The save callback only counts its calls.
  snapshot::SnapshotPublisher publisher_{
      brelk_, sink_, audio_, people_, [this](state::AppState&) { ++saves_; }, io_.get_executor(), clock_};
};

TEST_F(SnapshotCommandsTest, AnswersTheRecordOrNotLoggedInAndEmitsNothing) {
  auto refused = call_snapshot();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "not logged in");
  sign_in();
  auto answer = call_snapshot();
  ASSERT_TRUE(answer);
  EXPECT_EQ(nlohmann::json::parse(std::get<JsonText>(answer->value).text)["me"], "@me:x");
  EXPECT_TRUE(app_.emitted.empty());
  EXPECT_EQ(saves_, 0);
}

}  // namespace
}  // namespace brelk::commands
