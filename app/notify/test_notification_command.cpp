#include "app/notify/test_notification_command.h"

#include "app/commands/args/notify_args.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

using commands::Answer;
using commands::CallContext;
using commands::TestNotificationArgs;

namespace {

Result<std::string> text_of(std::string_view key, const nlohmann::json& value) {
  if (!value.is_string()) {
    return fail(commands::type_error(TestNotificationArgs::row.name, key, value, commands::ArgType::string));
  }
  return value.get<std::string>();
}

}  // namespace

Result<void> bind_test_notification_command(commands::CommandTable& table) {
  return table.bind<TestNotificationArgs>([](CallContext context, TestNotificationArgs args)
                                              -> boost::asio::awaitable<Result<Answer>> {
    auto title = text_of("title", args.title);
    if (!title) {
      co_return fail(std::move(title.error()));
    }
    auto body = text_of("body", args.body);
    if (!body) {
      co_return fail(std::move(body.error()));
    }
    if (context.app == nullptr) {
      co_return fail("no window shell");
    }
    // No id: each test notification stands on its own rather than replacing the last one.
    context.app->notify(shell::Notification{
        .id = {}, .title = std::move(*title), .body = std::move(*body), .extra = nlohmann::json::object()});
    co_return Answer::null();
  });
}

}  // namespace brelk::app
