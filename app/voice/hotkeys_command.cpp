/*
 * Binds the page's shortcut settings to GlobalHotkeys::apply and returns its note.
 */
#include "app/voice/hotkeys_command.h"

#include "app/commands/args/notify_args.h"

namespace brelk::app {

Result<void> bind_hotkeys_command(commands::CommandTable& table, GlobalHotkeys& hotkeys) {
  // The handler keeps a reference, so the hotkeys must live as long as the command can be called.
  return table.bind<commands::HotkeysArgs>(
      [&hotkeys](commands::CallContext,
                 commands::HotkeysArgs args) -> boost::asio::awaitable<Result<std::optional<std::string>>> {
        auto note = co_await hotkeys.apply(std::move(args.keys));
        if (!note) {
          co_return fail(note.error().message());
        }
        co_return std::move(*note);
      });
}

}  // namespace brelk::app
