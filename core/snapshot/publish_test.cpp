#include "core/snapshot/publish.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/snapshot/fake_account.h"
#include "core/state/test_app_data.h"
#include "platform/matrix/client.h"

namespace brelk::snapshot {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class RecordingSink final : public UpdateSink {
 public:
  void emit_update(std::shared_ptr<const std::string> record) override {
    records.push_back(json::parse(*record));
  }
  rt::Task<bool> has_main_window() override { co_return main_window; }

  std::vector<json> records;
  bool main_window = true;
};

class SilentAudio final : public AudioView {
 public:
  AudioFacts audio_facts() override { return {}; }
};

// An account whose recovery state flips at every build, so that every record differs from the last.
class ChangesEachBuild final : public testing::FakeAccount {
 public:
  ChangesEachBuild() : FakeAccount("@me:x") {}
  std::string recovery_state() override { return ++builds % 2 == 0 ? "enabled" : "disabled"; }
  int builds = 0;
};

class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [sender, receiver] = rt::unbounded<UpdateTickMessage>();
    tick_.set(std::move(sender));
    pump_ = rt::spawn(io_.get_executor(),
                      run_update_pump(
                          std::move(receiver), clock_, [this] { return sink_.has_main_window(); },
                          [this]() -> rt::Task<void> {
                            ++publishes_started_;
                            if (hold_publish_) {
                              co_await clock_.sleep_for(1s);
                            }
                            co_await publisher_.publish();
                          }),
                      "update pump");
    rt::testing::run_ready(io_);
  }
  void TearDown() override {
    pump_.abort();
    rt::testing::run_ready(io_);
  }

  void sign_in() {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->account = std::make_shared<testing::FakeAccount>("@me:x");
  }
  void sign_in_changing_each_build() {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->account = std::make_shared<ChangesEachBuild>();
  }
  void publish_now() {
    auto publish = [this]() -> rt::Task<bool> {
      co_await publisher_.publish();
      co_return true;
    };
    ASSERT_TRUE(rt::testing::run_to_end(io_, publish()));
  }

  // A build answered to the page's own call.
  void answer_page() {
    auto answer = [this]() -> rt::Task<bool> {
      BuildOptions options = publisher_.build_options();  // named: see build_snapshot
      auto built = co_await build_snapshot(brelk_, std::move(options));
      co_return publisher_.answer(std::move(built)).has_value();
    };
    ASSERT_TRUE(rt::testing::run_to_end(io_, answer()));
  }

  void set_mic_muted(bool muted) {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->mic_muted = muted;
  }

  void advance(rt::Clock::Duration by) { rt::testing::advance_and_run(clock_, io_, by); }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  state::Brelk brelk_ = state::make_brelk();
  RecordingSink sink_;
  SilentAudio audio_;
  people::PeopleShared people_;
  int outbox_saves_ = 0;
  SnapshotPublisher publisher_{
      brelk_, sink_, audio_, people_, [this](state::AppState&) { ++outbox_saves_; }, io_.get_executor(),
      clock_};
  UpdateTick tick_;
  rt::TaskHandle pump_;
  int publishes_started_ = 0;
  bool hold_publish_ = false;
};

TEST_F(PublishTest, TenTicksWithinAHundredMillisecondsPublishOnceAfterTheWindow) {
  sign_in();
  for (int i = 0; i < 10; ++i) {
    tick_.request();
    advance(10ms);
  }
  EXPECT_TRUE(sink_.records.empty());
  advance(49ms);
  EXPECT_TRUE(sink_.records.empty());
  advance(1ms);  // 150 ms after the first tick
  ASSERT_EQ(sink_.records.size(), 1U);
  EXPECT_EQ(sink_.records[0]["me"], "@me:x");
  EXPECT_EQ(outbox_saves_, 1);
  advance(1s);
  EXPECT_EQ(sink_.records.size(), 1U);
}

TEST_F(PublishTest, TicksDuringAPublishCauseExactlyOneMore) {
  sign_in_changing_each_build();
  hold_publish_ = true;
  tick_.request();
  advance(150ms);
  EXPECT_EQ(publishes_started_, 1);
  tick_.request();
  tick_.request();
  tick_.request();
  advance(1s);  // the first publish ends; the pump picks up the waiting ticks
  EXPECT_EQ(sink_.records.size(), 1U);
  advance(150ms + 1s);
  EXPECT_EQ(sink_.records.size(), 2U);
  advance(5s);
  EXPECT_EQ(publishes_started_, 2);
}

TEST_F(PublishTest, CallsDuringABuildShareTheNextBuild) {
  sign_in_changing_each_build();
  int finished = 0;
  std::vector<rt::TaskHandle> calls;
  {
    auto held = brelk_->try_lock();  // the first build waits for the state
    ASSERT_TRUE(held);
    for (int i = 0; i < 5; ++i) {
      calls.push_back(rt::spawn(
          io_.get_executor(),
          [](SnapshotPublisher& publisher, int& done) -> rt::Task<void> {
            co_await publisher.publish();
            ++done;
          }(publisher_, finished),
          "publish"));
    }
    rt::testing::run_ready(io_);
    EXPECT_EQ(finished, 0);
  }
  rt::testing::run_ready(io_);
  EXPECT_EQ(finished, 5);
  EXPECT_EQ(sink_.records.size(), 2U);  // the first call's build, and one for the four that came during it
  EXPECT_EQ(outbox_saves_, 2);

  auto later = rt::spawn(io_.get_executor(), publisher_.publish(), "publish");
  rt::testing::run_ready(io_);
  EXPECT_EQ(sink_.records.size(), 3U);
}

TEST_F(PublishTest, ARecordThatRepeatsTheLastPushedIsNotPushedAgain) {
  sign_in();
  publish_now();
  publish_now();
  publish_now();
  ASSERT_EQ(sink_.records.size(), 1U);
  EXPECT_EQ(outbox_saves_, 3);  // the outbox is saved after every build all the same
  {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->mic_muted = true;
  }
  publish_now();
  ASSERT_EQ(sink_.records.size(), 2U);
  EXPECT_NE(sink_.records[1]["selfMuted"], sink_.records[0]["selfMuted"]);
  EXPECT_GT(sink_.records[1]["rev"], sink_.records[0]["rev"]);
}

TEST_F(PublishTest, AfterAnotherBuildTheSameRecordIsPushedAgain) {
  // The other build (a command's answer) may have shown the page a record the publisher never pushed.
  sign_in();
  publish_now();
  auto other_build = [this]() -> rt::Task<bool> {
    BuildOptions options = publisher_.build_options();  // named: see build_snapshot
    auto built = co_await build_snapshot(brelk_, std::move(options));
    co_return built.has_value();
  };
  ASSERT_TRUE(rt::testing::run_to_end(io_, other_build()));
  publish_now();
  ASSERT_EQ(sink_.records.size(), 2U);
  EXPECT_EQ(sink_.records[1]["rev"].get<std::uint64_t>(), sink_.records[0]["rev"].get<std::uint64_t>() + 2);
  publish_now();
  EXPECT_EQ(sink_.records.size(), 2U);
}

TEST_F(PublishTest, ARecordThatRepeatsTheOneAnsweredToThePageIsNotPushed) {
  sign_in();
  publish_now();
  answer_page();
  publish_now();
  EXPECT_EQ(sink_.records.size(), 1U);
  // An answer that showed something else: the record after it goes out even when it repeats the last push.
  set_mic_muted(true);
  answer_page();
  set_mic_muted(false);
  publish_now();
  ASSERT_EQ(sink_.records.size(), 2U);
  EXPECT_EQ(sink_.records[1]["selfMuted"], false);
}

std::vector<std::string> keys_of(const json& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) {
    keys.push_back(key);
  }
  return keys;
}

// Every window holds the last push or a record answered to it since, so the next push carries only what
// differs from any of those, with its revision; the push after a failed build is whole.
TEST_F(PublishTest, APushCarriesOnlyWhatChangedSinceWhatTheWindowsHold) {
  sign_in();
  publish_now();
  set_mic_muted(true);
  publish_now();
  answer_page();
  set_mic_muted(false);
  publish_now();
  auto account = [this] {
    auto state = brelk_->try_lock();
    return std::move((*state)->account);
  }();
  publish_now();
  {
    auto state = brelk_->try_lock();
    (*state)->account = std::move(account);
  }
  publish_now();
  ASSERT_EQ(sink_.records.size(), 4U);
  const std::vector<std::string> changed = {"rev", "selfMuted"};
  EXPECT_GT(sink_.records[0].size(), 10U);
  EXPECT_EQ(keys_of(sink_.records[1]), changed);
  EXPECT_EQ(keys_of(sink_.records[2]), changed) << "after an answer";
  EXPECT_EQ(sink_.records[2]["selfMuted"], false);
  EXPECT_EQ(keys_of(sink_.records[3]), keys_of(sink_.records[0])) << "after a failed build";
}

// A change only an answer showed reaches the other windows with the next push, though it repeats the answer.
TEST_F(PublishTest, APushRepeatingAnAnswerCarriesWhatTheLastPushLacked) {
  sign_in();
  publish_now();
  set_mic_muted(true);
  answer_page();
  publish_now();
  ASSERT_EQ(sink_.records.size(), 2U);
  EXPECT_EQ(keys_of(sink_.records[1]), (std::vector<std::string>{"rev", "selfMuted"}));
  EXPECT_EQ(sink_.records[1]["selfMuted"], true);
  publish_now();
  EXPECT_EQ(sink_.records.size(), 2U);
}

TEST_F(PublishTest, AfterAFailedBuildTheSameRecordIsPushedAgain) {
  sign_in();
  publish_now();
  auto account = [this] {
    auto state = brelk_->try_lock();
    return std::move((*state)->account);
  }();
  publish_now();  // nobody signed in: the page may show the sign-in view
  {
    auto state = brelk_->try_lock();
    (*state)->account = std::move(account);
  }
  publish_now();
  EXPECT_EQ(sink_.records.size(), 2U);
}

TEST_F(PublishTest, WithoutTheMainWindowTicksAreConsumedAndNothingIsSaved) {
  sign_in();
  sink_.main_window = false;
  tick_.request();
  advance(1s);
  EXPECT_TRUE(sink_.records.empty());
  EXPECT_EQ(outbox_saves_, 0);
  sink_.main_window = true;
  advance(1s);
  EXPECT_TRUE(sink_.records.empty());  // the earlier tick was consumed
  tick_.request();
  advance(150ms);
  EXPECT_EQ(sink_.records.size(), 1U);
}

TEST_F(PublishTest, NobodySignedInEmitsNothingButTheOutboxStepStillRuns) {
  tick_.request();
  advance(150ms);
  EXPECT_TRUE(sink_.records.empty());
  EXPECT_EQ(outbox_saves_, 1);  // the save itself writes nothing without an account
}

TEST_F(PublishTest, ARecordOfAnAccountSignedOutMeanwhileIsNotEmitted) {
  // The build finishes for @me:x, then another account is signed in before the record goes out.
  class SwapsAccount final : public testing::FakeAccount {
   public:
    explicit SwapsAccount(const state::Brelk& brelk) : FakeAccount("@me:x"), brelk_(brelk) {}
    std::string recovery_state() override {  // the last store read of a build
      if (auto state = brelk_.lock()->try_lock()) {
        swapped_in = std::make_shared<testing::FakeAccount>("@other:x");
        (*state)->account = swapped_in;
      }
      return "enabled";
    }
    std::shared_ptr<AccountSource> swapped_in;

   private:
    std::weak_ptr<rt::AsyncMutex<state::AppState>> brelk_;
  };
  auto account = std::make_shared<SwapsAccount>(brelk_);
  (*brelk_->try_lock())->account = account;
  auto publish = [this]() -> rt::Task<bool> {
    co_await publisher_.publish();
    co_return true;
  };
  EXPECT_TRUE(rt::testing::run_to_end(io_, publish()));
  EXPECT_TRUE(sink_.records.empty());
  EXPECT_EQ(outbox_saves_, 1);
}

TEST(SnapshotPublisherTest, AFailedBuildEmitsNothingButTheOutboxFileIsWritten) {
  state::testing::TempAppData data;
  boost::asio::io_context io;
  RecordingSink sink;
  SilentAudio audio;
  rt::VirtualClock clock;
  auto brelk = state::make_brelk();
  {
    auto state = brelk->try_lock();
    auto client = std::make_shared<matrix::Client>(nullptr, "https://hs.invalid");
    client->restore(matrix::Session{"@a:hs", "DEVICE", "token"});
    (*state)->client = client;  // signed in, but no account to build a record from
    (*state)->outbox.emplace_back().id = "brelk1";
    (*state)->outbox.back().room = "!r:hs";
  }
  people::PeopleShared people;
  SnapshotPublisher publisher(brelk, sink, audio, people, state::save_outbox, io.get_executor(), clock);
  ASSERT_TRUE(rt::testing::run_to_end(io, [](SnapshotPublisher& p) -> rt::Task<bool> {
    co_await p.publish();
    co_return true;
  }(publisher)));
  EXPECT_TRUE(sink.records.empty());
  EXPECT_TRUE(std::filesystem::exists(data.dir() / "outbox" / "_a_hs" / "outbox.json"));
}

TEST(SnapshotPublisherTest, RequestsBeforeThePumpAreDroppedAndLaterOnesCoalesce) {
  boost::asio::io_context io;
  RecordingSink sink;
  SilentAudio audio;
  rt::VirtualClock clock;
  auto brelk = state::make_brelk();
  (*brelk->try_lock())->account = std::make_shared<testing::FakeAccount>("@me:x");
  people::PeopleShared people;
  SnapshotPublisher publisher(
      brelk, sink, audio, people, [](state::AppState&) {}, io.get_executor(), clock);
  publisher.request();
  publisher.start_pump();
  rt::testing::advance_and_run(clock, io, 1s);
  EXPECT_TRUE(sink.records.empty());
  publisher.request();
  publisher.request();
  rt::testing::advance_and_run(clock, io, 150ms);
  EXPECT_EQ(sink.records.size(), 1U);
}

TEST(UpdateTickTest, DropsRequestsBeforeSetUpAndAfterThePumpEnded) {
  UpdateTick tick;
  tick.request();  // not set up: dropped, no fault
  auto [sender, receiver] = rt::unbounded<UpdateTickMessage>();
  EXPECT_TRUE(tick.set(std::move(sender)));
  auto [second, unused] = rt::unbounded<UpdateTickMessage>();
  EXPECT_FALSE(tick.set(std::move(second)));
  tick.request();
  EXPECT_TRUE(receiver.try_receive());
  { auto gone = std::move(receiver); }
  tick.request();  // the receiver is gone: dropped
}

}  // namespace
}  // namespace brelk::snapshot
