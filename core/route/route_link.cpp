#include "core/route/route_link.h"

#include <boost/url/parse.hpp>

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

void RouteLink::watch_homeserver(const std::string& homeserver_url) {
  if (!status_) {
    return;
  }
  if (auto host = homeserver_host(homeserver_url); !host.authority.empty()) {
    status_->watch(std::move(host));
  }
}

WatchedHost homeserver_host(std::string_view homeserver_url) {
  auto url = boost::urls::parse_uri(homeserver_url);
  if (!url || url->host().empty()) {
    return {};
  }
  const bool tls = url->scheme() != "http";
  const std::string port = url->has_port() ? std::string(url->port()) : tls ? "443" : "80";
  return {.authority = std::string(url->encoded_host()) + ":" + port, .tls = tls};
}

rt::Task<void> watch_route_detour(std::shared_ptr<RouteStatus> status, state::ShellOutlet& shell) {
  bool detour = false;
  for (;;) {
    detour = co_await status->detour_change(detour);
    records::emit_notice<records::NoticeCode::route>(shell, {.detour = detour});
  }
}

}  // namespace brelk::route
