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
    // The record's text goes out as written: read back and written again it cost a large account's start
    // two more passes over it.
    co_return Answer::json_text(std::move(*text));
  });
}

}  // namespace brelk::commands
