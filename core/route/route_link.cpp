#include "core/route/route_link.h"

namespace brelk::route {

void RouteLink::nudge_router() {
  if (status_) {
    status_->nudge();
  }
}

std::string RouteLink::current_route_label() {
  return status_ ? status_->label() : std::string();
}

rt::Task<void> watch_route_detour(std::shared_ptr<RouteStatus> status, state::ShellOutlet& shell) {
  bool detour = false;
  for (;;) {
    detour = co_await status->detour_change(detour);
    state::emit_notice(shell, "route", nlohmann::json{{"detour", detour}});
  }
}

}  // namespace brelk::route
