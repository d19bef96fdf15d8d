#include "app/commands/snapshot_commands.h"

#include "app/commands/args/account_args.h"
#include "core/log/log.h"
#include "core/runtime/channel.h"
#include "core/snapshot/build.h"

namespace brelk::commands {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::snapshot";

}  // namespace

snapshot::BuildOptions SnapshotWiring::build_options() const {
  snapshot::BuildOptions options;
  options.clock = clock;
  if (const rt::Executor* runtime = executor->get()) {
    options.fetch_executor = *runtime;
  }
  options.request_update = [tick = tick] { tick->request(); };
  options.audio = audio;
  return options;
}

void ShellUpdateSink::emit_update(const nlohmann::json& record) {
  app_.emit(snapshot::kUpdateEvent, record);
}

rt::Task<bool> ShellUpdateSink::has_main_window() {
  auto [sender, receiver] = rt::oneshot<bool>();
  app_.post([&app = app_, answer = std::make_shared<rt::OneshotSender<bool>>(std::move(sender))] {
    answer->send(app.has_window("main"));
  });
  auto exists = co_await receiver.receive();
  co_return exists&&* exists;
}

Result<void> bind_snapshot_commands(CommandTable& table, std::shared_ptr<const SnapshotWiring> wiring) {
  return table.bind<SnapshotArgs>(
      [wiring](CallContext, SnapshotArgs) -> boost::asio::awaitable<Result<Answer>> {
        snapshot::BuildOptions options = wiring->build_options();  // named: see build_snapshot
        auto record = co_await snapshot::build_snapshot(wiring->brelk, std::move(options));
        if (!record) {
          co_return fail(record.error());
        }
        co_return Answer::json(std::move(*record));
      });
}

void start_update_pump(shell::AppHandle& app, std::shared_ptr<const SnapshotWiring> wiring) {
  const rt::Executor* runtime = wiring->executor->get();
  if (runtime == nullptr) {
    LOG_WARN("snapshot: no runtime for the update pump");
    return;
  }
  auto [sender, receiver] = rt::unbounded<snapshot::UpdateTickMessage>();
  wiring->tick->set(std::move(sender));
  auto sink = std::make_shared<ShellUpdateSink>(app);
  rt::spawn(*runtime,
            snapshot::run_update_pump(
                std::move(receiver), *wiring->clock, [sink] { return sink->has_main_window(); },
                [sink, wiring] {
                  return snapshot::push_update(*sink, wiring->brelk, wiring->build_options(),
                                               wiring->save_outbox);
                }),
            "update pump");
}

}  // namespace brelk::commands
