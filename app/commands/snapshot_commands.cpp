#include "app/commands/snapshot_commands.h"

#include "app/commands/args/account_args.h"
#include "core/snapshot/build.h"

namespace brelk::commands {

Result<void> bind_snapshot_commands(CommandTable& table, state::Brelk brelk,
                                    snapshot::SnapshotPublisher& publisher) {
  return table.bind<SnapshotArgs>([brelk = std::move(brelk), &publisher](
                                      CallContext, SnapshotArgs) -> boost::asio::awaitable<Result<Answer>> {
    snapshot::BuildOptions options = publisher.build_options();  // named: see build_snapshot
    auto record = co_await snapshot::build_snapshot(brelk, std::move(options));
    auto text = publisher.answer(std::move(record));
    if (!text) {
      co_return fail(text.error());
    }
    co_return Answer::json(nlohmann::json::parse(*text));
  });
}

}  // namespace brelk::commands
