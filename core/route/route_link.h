#pragma once

#include <memory>
#include <string>

#include "base/runtime/executor.h"
#include "core/route/route_status.h"
#include "core/state/session_hooks.h"

namespace brelk::route {

// The router as the session sees it. With no router running (null status) a nudge or a watch does
// nothing and the label is empty.
class RouteLink final : public state::RouterLink {
 public:
  explicit RouteLink(std::shared_ptr<RouteStatus> status) : status_(std::move(status)) {}

  void nudge_router() override;
  std::string current_route_label() override;
  // The probe follows the homeserver alone: other hosts answering says nothing about its path.
  void watch_homeserver(const std::string& homeserver_url) override;

 private:
  std::shared_ptr<RouteStatus> status_;
};

// "host:port" of a homeserver URL, the scheme's port when it names none, and whether it speaks TLS;
// an empty authority for what is not a URL.
WatchedHost homeserver_host(std::string_view homeserver_url);

// Emits `brelk://notice` "route" {detour} on every change of the detour flag; runs until aborted.
rt::Task<void> watch_route_detour(std::shared_ptr<RouteStatus> status, state::ShellOutlet& shell);

}  // namespace brelk::route
