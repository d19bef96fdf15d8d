#include "core/route/route_link.h"

#include "base/records/notice.h"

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
    records::emit_notice<records::NoticeCode::route>(shell, {.detour = detour});
  }
}

}  // namespace brelk::route
