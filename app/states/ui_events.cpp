#include "app/states/ui_events.h"

#include "base/records/record.h"

namespace brelk::app {

void emit_notice(shell::AppHandle& app, std::string_view code, nlohmann::json args) {
  app.emit("brelk://notice", nlohmann::json{{"code", code}, {"args", std::move(args)}});
}

void emit_prefs(shell::AppHandle& app, const records::NotifyPrefs& prefs) {
  app.emit("brelk://prefs", records::to_value(prefs));
}

}  // namespace brelk::app
