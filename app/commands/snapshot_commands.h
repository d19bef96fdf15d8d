#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "core/runtime/once_cell.h"
#include "core/snapshot/publish.h"
#include "core/state/app_state.h"
#include "platform/shell/app_handle.h"

namespace brelk::commands {

// What the snapshot needs of the running program: the state, the update tick, the shared runtime (known
// once it starts) and the outbox save that follows every publish.
struct SnapshotWiring {
  state::Brelk brelk;
  std::shared_ptr<snapshot::UpdateTick> tick = std::make_shared<snapshot::UpdateTick>();
  std::shared_ptr<rt::OnceCell<rt::Executor>> executor = std::make_shared<rt::OnceCell<rt::Executor>>();
  rt::Clock* clock = &rt::real_clock();
  snapshot::SaveOutbox save_outbox;
  // The audio engine's part of the voice view (device names, errors, speech activity); defaults without it.
  std::function<snapshot::AudioFacts()> audio;

  // Build settings: avatar fetches on the runtime, each finished fetch asking for one more publish.
  snapshot::BuildOptions build_options() const;
};

// `brelk://update` through the shell to every window; the main window looked up on the main thread.
class ShellUpdateSink final : public snapshot::UpdateSink {
 public:
  explicit ShellUpdateSink(shell::AppHandle& app) : app_(app) {}
  void emit_update(const nlohmann::json& record) override;
  rt::Task<bool> has_main_window() override;

 private:
  shell::AppHandle& app_;
};

// `brelk_snapshot`: the record, or "not logged in"; nothing emitted, nothing saved.
Result<void> bind_snapshot_commands(CommandTable& table, std::shared_ptr<const SnapshotWiring> wiring);

// The set-up step: creates the tick queue, fills the tick cell and spawns the update pump on the runtime.
void start_update_pump(shell::AppHandle& app, std::shared_ptr<const SnapshotWiring> wiring);

}  // namespace brelk::commands
