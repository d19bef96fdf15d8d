#include "core/route/supervisor.h"

#include "base/log/log.h"
#include "core/route/limited.h"

namespace brelk::route {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::route";

void take_entry_list(RouteStatus& status, const EntryCache& cache, const Result<std::string>& fetched,
                     const std::string& authority) {
  if (!fetched) {
    LOG_DEBUG("route: no entry list from {}: {}", authority, fetched.error().chain_text());
    return;
  }
  auto entries = parse_entry_list(*fetched);
  if (!entries) {
    LOG_WARN("route: entry list from {} refused: {}", authority, entries.error().chain_text());
    return;
  }
  if (*entries == status.entries()) {
    return;
  }
  LOG_INFO("route: {} entry servers known", entries->size());
  if (auto saved = cache.save(*entries); !saved) {
    LOG_WARN("route: the entry list was not kept: {}", saved.error().chain_text());
  }
  status.set_entries(std::move(*entries));
}

}  // namespace

rt::Task<void> check_route(RouteStatus& status, PathCheck& check, const EntryCache& cache, rt::Clock& clock,
                           rt::Clock::Duration request_limit) {
  const WatchedHost host = status.watched();
  const std::string& authority = host.authority;
  auto probe = co_await limited(clock, request_limit, check.probe(host), "the probe");
  auto fetched = co_await limited(clock, request_limit, check.entry_list(host), "the entry list");
  take_entry_list(status, cache, fetched, authority);

  if (probe) {
    if (status.detour()) {
      LOG_INFO("route: the direct path to {} is open again", authority);
    }
    status.set_detour(false);
    co_return;
  }
  const std::string reason = probe.error().chain_text();
  if (status.entries().empty()) {
    LOG_WARN("route: the direct path to {} is blocked ({}) and no entry server is known", authority, reason);
    status.set_detour(false);
    co_return;
  }
  if (!status.detour()) {
    LOG_WARN("route: the direct path to {} is blocked ({}), going through entry servers", authority, reason);
  }
  status.set_detour(true);
}

rt::Task<void> run_route_supervisor(std::shared_ptr<RouteStatus> status, std::shared_ptr<PathCheck> check,
                                    EntryCache cache, rt::Clock& clock, SupervisorTimes times) {
  if (status->entries().empty()) {
    if (auto kept = cache.load()) {
      status->set_entries(std::move(*kept));
    } else {
      LOG_WARN("route: kept entry list refused: {}", kept.error().chain_text());
    }
  }
  for (;;) {
    const bool watching = !status->watched().authority.empty();
    if (watching) {
      co_await check_route(*status, *check, cache, clock, times.request_limit);
    }
    (void)co_await rt::with_timeout(clock, watching ? times.watching : times.idle, status->woken(), "");
  }
}

}  // namespace brelk::route
