#include "app/notify/bind_notify_commands.h"

#include "app/commands/args/notify_args.h"
#include "base/records/room_id.h"
#include "core/snapshot/notify_state.h"

namespace brelk::app {

using commands::CallContext;
using commands::NotifyResetArgs;
using commands::NotifySetArgs;

namespace {

Result<std::string> checked_room(const std::string& text) {
  auto room = records::RoomId::parse(text);
  if (!room) {
    return fail(std::move(room.error()).context("notification rules: bad room id"));
  }
  return room->str();
}

}  // namespace

Result<void> bind_notify_commands(commands::CommandTable& table, std::shared_ptr<notify::RoomRules> rules) {
  return commands::all_bound({
      table.bind<NotifySetArgs>([rules](CallContext,
                                        NotifySetArgs args) -> rt::Task<Result<records::RoomNotifyRule>> {
        auto room = checked_room(args.room_id);
        if (!room) {
          co_return fail(room.error());
        }
        const notify::RuleChange change{
            .level = args.level, .mute_minutes = args.mute_min, .suppress_everyone = args.suppress_everyone};
        auto rule = co_await rules->set(*room, change);
        if (!rule) {
          co_return fail(rule.error());
        }
        co_return snapshot::page_room_rule(*rule);
      }),
      table.bind<NotifyResetArgs>([rules](CallContext, NotifyResetArgs args) -> rt::Task<Result<void>> {
        std::optional<std::string> room;
        if (args.room_id) {
          auto checked = checked_room(*args.room_id);
          if (!checked) {
            co_return fail(checked.error());
          }
          room = std::move(*checked);
        }
        if (auto reset = co_await rules->reset(std::move(room)); !reset) {
          co_return fail(reset.error());
        }
        co_return Result<void>{};
      }),
  });
}

}  // namespace brelk::app
