/*
 * Drives the bound command through the table, the argument decoding and a coroutine run to its
 * end, then looks at what a fake application handle has collected. The fixture binds once per
 * test, and `call` folds the failure of each stage into one `Result`, so a test can compare error
 * text without caring which stage refused.
 */
#include "app/notify/test_notification_command.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "base/runtime/test_support.h"

namespace brelk::app {
namespace {

using nlohmann::json;

class TestNotification : public testing::Test {
 protected:
  TestNotification() { EXPECT_TRUE(bind_test_notification_command(table_)); }

  // The command called as the dispatcher calls it, from the given application (or none).
  Result<commands::Answer> call(json payload, shell::AppHandle* app) {
    const auto* entry = table_.find("brelk_test_notification");
    // Decoding uses the entry's own spec, so an argument of the wrong type is refused here, before
    // the task starts.
    auto args = commands::Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    auto answer =
        rt::testing::run_to_end(io_, entry->task(commands::CallContext{.app = app, .window = "main"}, *args));
    // There are two layers: the outer one is empty when the coroutine did not finish, the inner
    // one is the command's own answer.
    if (!answer) {
      return fail("did not finish");
    }
    return std::move(*answer);
  }

  commands::CommandTable table_;
  boost::asio::io_context io_;
  FakeAppHandle app_;
};

TEST_F(TestNotification, ShowsTheTitleAndBodyWithoutARoomAndAnswersNull) {
  auto answer = call({{"title", "Проверка"}, {"body", "Уведомления работают"}}, &app_);
  ASSERT_TRUE(answer) << answer.error().chain_text();
  // A default `json()` is null, which differs from the empty object expected in `extra` below.
  EXPECT_EQ(std::get<json>(answer->value), json());
  ASSERT_EQ(app_.notifications.size(), 1u);
  EXPECT_EQ(app_.notifications[0].title, "Проверка");
  EXPECT_EQ(app_.notifications[0].body, "Уведомления работают");
  EXPECT_EQ(app_.notifications[0].extra, json::object());
  // A second one is shown beside the first rather than replacing it.
  ASSERT_TRUE(call({{"title", "t"}, {"body", ""}}, &app_));
  ASSERT_EQ(app_.notifications.size(), 2u);
  EXPECT_TRUE(app_.notifications[1].id.empty());
}

TEST_F(TestNotification, RefusesWhatIsNotTextAndShowsNothing) {
  struct Case {
    json payload;
    const char* error;
  };
  // The errors are fragments searched for in the full text, so the last two cases, a missing body
  // and a null title, pin only the name of the argument.
  const Case cases[] = {
      {{{"title", 5}, {"body", "b"}},
       "invalid args `title` for command `brelk_test_notification`: invalid type: integer `5`, expected a "
       "string"},
      {{{"title", "t"}, {"body", json::object()}},
       "`body` for command `brelk_test_notification`: invalid type: map, expected a string"},
      {{{"title", "t"}}, "`body`"},
      {{{"title", nullptr}, {"body", "b"}}, "`title`"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.payload, &app_);
    ASSERT_FALSE(answer) << c.payload.dump();
    EXPECT_NE(answer.error().chain_text().find(c.error), std::string::npos)
        << c.payload.dump() << ": " << answer.error().chain_text();
  }
  // One handle serves all the cases, so a notification shown by any of them would be seen here.
  EXPECT_TRUE(app_.notifications.empty());
}

TEST_F(TestNotification, WithoutTheApplicationItFailsRatherThanPretending) {
  auto answer = call({{"title", "t"}, {"body", "b"}}, nullptr);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().chain_text(), "no window shell");
}

}  // namespace
}  // namespace brelk::app
