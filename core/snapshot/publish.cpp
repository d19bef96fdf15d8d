#include "core/snapshot/publish.h"

#include "core/snapshot/account_source.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {

rt::Task<void> push_update(UpdateSink& sink, state::Brelk brelk, BuildOptions options,
                           SaveOutbox save_outbox) {
  auto record = co_await build_snapshot(brelk, std::move(options));
  if (record) {
    sink.emit_update(*record);
  }
  auto state = co_await brelk->lock();
  if (save_outbox) {
    save_outbox(*state);
  }
}

bool UpdateTick::set(TickSender sender) {
  std::lock_guard lock(mutex_);
  if (sender_) {
    return false;
  }
  sender_.emplace(std::move(sender));
  return true;
}

void UpdateTick::request() {
  std::lock_guard lock(mutex_);
  if (sender_) {
    sender_->send(UpdateTickMessage{});
  }
}

rt::Task<void> run_update_pump(TickReceiver ticks, rt::Clock& clock,
                               std::function<rt::Task<bool>()> main_window_exists,
                               std::function<rt::Task<void>()> publish) {
  for (;;) {
    auto tick = co_await ticks.receive();
    if (!tick) {
      co_return;
    }
    co_await clock.sleep_for(kUpdateCoalesce);
    while (ticks.try_receive()) {
    }
    const bool exists = co_await main_window_exists();
    if (exists) {
      co_await publish();
    }
  }
}

}  // namespace brelk::snapshot
