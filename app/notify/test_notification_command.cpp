/*
 * Binds the one command that raises a desktop notification from the caller's own text: the decoded
 * title and body are moved into the notification, and the answer is null once the application
 * handle has taken it.
 */
#include "app/notify/test_notification_command.h"

#include "app/commands/args/notify_args.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

using commands::Answer;
using commands::CallContext;
using commands::TestNotificationArgs;

Result<void> bind_test_notification_command(commands::CommandTable& table) {
  return table.bind<TestNotificationArgs>(
      [](CallContext context, TestNotificationArgs args) -> boost::asio::awaitable<Result<Answer>> {
        // The handle comes with each call, so its absence fails that call alone and nothing is
        // shown.
        if (context.app == nullptr) {
          co_return fail("no window shell");
        }
        // No id: each test notification stands on its own rather than replacing the last one.
        context.app->notify(shell::Notification{.id = {},
                                                .title = std::move(args.title),
                                                .body = std::move(args.body),
                                                .extra = nlohmann::json::object()});
        co_return Answer::null();
      });
}

}  // namespace brelk::app
