#include "app/states/ui_events.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "app/states/test_support.h"
#include "core/runtime/test_support.h"

namespace brelk::app {
namespace {

using nlohmann::json;

TEST(Notices, CodeAndArgumentsAsTheyCame) {
  FakeAppHandle app;
  emit_notice(app, "back_online", json::object());
  emit_notice(app, "sfu_fallback", {{"from", "wss://a"}, {"to", "wss://b"}});
  ASSERT_EQ(app.emitted.size(), 2u);
  EXPECT_EQ(app.emitted[0].first, "brelk://notice");
  EXPECT_EQ(app.emitted[0].second.dump(), R"({"args":{},"code":"back_online"})");
  EXPECT_EQ(app.emitted[1].second,
            (json{{"code", "sfu_fallback"}, {"args", {{"from", "wss://a"}, {"to", "wss://b"}}}}));
}

TEST(PushUpdate, WithoutASnapshotBuilderItStillSavesTheOutbox) {
  testing::TempAppData data;
  boost::asio::io_context io;
  FakeAppHandle app;
  auto brelk = state::make_brelk();
  {
    auto state = brelk->try_lock();
    (*state)->client = testing::signed_in_client("@a:hs");
    (*state)->outbox.emplace_back().id = "brelk1";
    (*state)->outbox.back().room = "!r:hs";
  }
  auto pushed = rt::testing::run_to_end(io, [](shell::AppHandle& a, state::Brelk b) -> rt::Task<bool> {
    co_await push_update(a, std::move(b));
    co_return true;
  }(app, brelk));
  ASSERT_TRUE(pushed);
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_TRUE(std::filesystem::exists(data.dir() / "outbox" / "_a_hs" / "outbox.json"));
}

TEST(PushUpdate, AFailedBuildEmitsNothing) {
  boost::asio::io_context io;
  FakeAppHandle app;
  auto brelk = state::make_brelk();
  (*brelk->try_lock())->update_builder = std::make_shared<const state::UpdateBuilder>(
      [](state::Brelk) -> rt::Task<std::optional<json>> { co_return std::nullopt; });
  ASSERT_TRUE(rt::testing::run_to_end(io, [](shell::AppHandle& a, state::Brelk b) -> rt::Task<bool> {
    co_await push_update(a, std::move(b));
    co_return true;
  }(app, brelk)));
  EXPECT_TRUE(app.emitted.empty());
}

}  // namespace
}  // namespace brelk::app
