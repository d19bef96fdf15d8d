#include "app/commands/snapshot_commands.h"

#include "app/commands/args/account_args.h"
#include "core/snapshot/build.h"

namespace brelk::commands {

Result<void> bind_snapshot_commands(CommandTable& table, state::Brelk brelk,
                                    const snapshot::SnapshotPublisher& publisher) {
  return table.bind<SnapshotArgs>([brelk = std::move(brelk), &publisher](
                                      CallContext, SnapshotArgs) -> boost::asio::awaitable<Result<Answer>> {
    snapshot::BuildOptions options = publisher.build_options();  // named: see build_snapshot
    auto record = co_await snapshot::build_snapshot(brelk, std::move(options));
    if (!record) {
      co_return fail(record.error());
    }
    co_return Answer::json(snapshot::snapshot_json(*record));
  });
}

}  // namespace brelk::commands
