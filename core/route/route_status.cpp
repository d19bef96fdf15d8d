#include "core/route/route_status.h"

namespace brelk::route {

std::string RouteStatus::label() const {
  std::lock_guard lock(mutex_);
  return label_;
}

void RouteStatus::set_label(std::string label) {
  std::lock_guard lock(mutex_);
  label_ = std::move(label);
}

bool RouteStatus::detour() const {
  std::lock_guard lock(mutex_);
  return detour_;
}

void RouteStatus::set_detour(bool detour) {
  {
    std::lock_guard lock(mutex_);
    if (detour_ == detour) {
      return;
    }
    detour_ = detour;
  }
  detour_changed_.notify();
}

rt::Task<bool> RouteStatus::detour_change(bool seen) const {
  for (;;) {
    if (const bool now = detour(); now != seen) {
      co_return now;
    }
    co_await detour_changed_.wait();
  }
}

WatchedHost RouteStatus::watched() const {
  std::lock_guard lock(mutex_);
  return watched_;
}

void RouteStatus::watch(WatchedHost host) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = watched_.authority.empty();
    watched_ = std::move(host);
  }
  if (first) {
    wake_.notify();
  }
}

std::vector<Entry> RouteStatus::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void RouteStatus::set_entries(std::vector<Entry> entries) {
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
}

}  // namespace brelk::route
