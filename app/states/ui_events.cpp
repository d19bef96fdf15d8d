#include "app/states/ui_events.h"

#include "core/chat/env.h"
#include "core/records/record.h"
#include "core/snapshot/publish.h"
#include "platform/matrix/client.h"

namespace brelk::app {

rt::Task<void> push_update(shell::AppHandle& app, state::Brelk brelk) {
  std::shared_ptr<const state::UpdateBuilder> builder;
  {
    auto state = co_await brelk->lock();
    builder = state->update_builder;
  }
  if (builder && *builder) {
    std::optional<nlohmann::json> update = co_await (*builder)(brelk);
    if (update) {
      app.emit(snapshot::kUpdateEvent, *update);
    }
  }
  auto state = co_await brelk->lock();
  chat::save_outbox(*state);
}

void emit_notice(shell::AppHandle& app, std::string_view code, nlohmann::json args) {
  app.emit("brelk://notice", nlohmann::json{{"code", code}, {"args", std::move(args)}});
}

void emit_prefs(shell::AppHandle& app, const records::NotifyPrefs& prefs) {
  app.emit("brelk://prefs", records::to_value(prefs));
}

}  // namespace brelk::app
