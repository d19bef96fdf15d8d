#include "app/commands/snapshot_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "core/runtime/test_support.h"
#include "core/snapshot/fake_account.h"

namespace brelk::commands {
namespace {

using namespace std::chrono_literals;

class SnapshotCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wiring_->brelk = state::make_brelk();
    wiring_->clock = &clock_;
    wiring_->executor->set(io_.get_executor());
    ASSERT_TRUE(bind_snapshot_commands(table_, wiring_));
  }

  void sign_in() {
    auto state = wiring_->brelk->try_lock();
    ASSERT_TRUE(state);
    (*state)->account = std::make_shared<snapshot::testing::FakeAccount>("@me:x");
  }

  Result<Answer> call_snapshot() {
    const CommandTable::Entry* entry = table_.find("brelk_snapshot");
    EXPECT_TRUE(entry && entry->task);
    auto args = Args::decode(entry->spec, nlohmann::json::object());
    EXPECT_TRUE(args);
    auto answer = rt::testing::run_to_end(io_, entry->task(CallContext{&app_, nullptr}, *args));
    EXPECT_TRUE(answer);
    return answer ? std::move(*answer) : fail("unfinished");
  }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  app::FakeAppHandle app_;
  CommandTable table_;
  std::shared_ptr<SnapshotWiring> wiring_ = std::make_shared<SnapshotWiring>();
};

TEST_F(SnapshotCommandsTest, AnswersTheRecordOrNotLoggedInAndEmitsNothing) {
  auto refused = call_snapshot();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "not logged in");
  sign_in();
  auto answer = call_snapshot();
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::get<nlohmann::json>(answer->value)["me"], "@me:x");
  EXPECT_TRUE(app_.emitted.empty());
}

TEST_F(SnapshotCommandsTest, ThePumpPublishesThroughTheShellWhileTheMainWindowExists) {
  sign_in();
  int saves = 0;
  wiring_->save_outbox = [&](state::AppState&) { ++saves; };
  start_update_pump(app_, wiring_);
  wiring_->tick->request();
  rt::testing::advance_and_run(clock_, io_, 150ms);
  EXPECT_TRUE(app_.emitted.empty());  // no main window
  app_.windows["main"] = {};
  wiring_->tick->request();
  wiring_->tick->request();
  rt::testing::advance_and_run(clock_, io_, 149ms);
  EXPECT_TRUE(app_.emitted.empty());
  rt::testing::advance_and_run(clock_, io_, 1ms);
  ASSERT_EQ(app_.emitted.size(), 1U);
  EXPECT_EQ(app_.emitted[0].first, "brelk://update");
  EXPECT_EQ(app_.emitted[0].second["me"], "@me:x");
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace brelk::commands
