/*
 * Checks that notices reach the application handle in order, with code and arguments unchanged.
 */
#include "app/states/ui_events.h"

#include <gtest/gtest.h>

#include "app/shell/fake_app_handle.h"

namespace brelk::app {
namespace {

using nlohmann::json;

TEST(Notices, CodeAndArgumentsAsTheyCame) {
  FakeAppHandle app;
  emit_notice(app, "back_online", json::object());
  emit_notice(app, "sfu_fallback", {{"from", "wss://a"}, {"to", "wss://b"}});
  // Stops the test on a wrong count, since both entries are indexed below.
  ASSERT_EQ(app.emitted.size(), 2u);
  EXPECT_EQ(app.emitted[0].first, "brelk://notice");
  // The JSON library sorts object keys, so "args" comes before "code".
  EXPECT_EQ(app.emitted[0].second.dump(), R"({"args":{},"code":"back_online"})");
  EXPECT_EQ(app.emitted[1].second,
            (json{{"code", "sfu_fallback"}, {"args", {{"from", "wss://a"}, {"to", "wss://b"}}}}));
}

}  // namespace
}  // namespace brelk::app
