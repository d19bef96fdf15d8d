#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/runtime/executor.h"
#include "base/runtime/notify.h"
#include "core/route/entry_list.h"

namespace brelk::route {

// The homeserver host whose path the supervisor probes, spoken to in the homeserver's own scheme.
struct WatchedHost {
  std::string authority;  // "host:port"
  bool tls = true;

  bool operator==(const WatchedHost&) const = default;
};

// What the router's parts share: the path in use, the detour decision, the homeserver address being
// watched, the known entry servers and the supervisor's wake-up signal. Thread-safe.
class RouteStatus {
 public:
  // The CONNECT handler's words about the path in use ("direct", "entry server host:port", with the
  // failure after a colon); empty until a tunnel was asked for.
  std::string label() const;
  void set_label(std::string label);

  // True while tunnels go through entry servers.
  bool detour() const;
  void set_detour(bool detour);
  // Completes with the detour flag once it differs from `seen`.
  rt::Task<bool> detour_change(bool seen) const;

  // The homeserver whose path the supervisor probes; an empty authority until the program names one.
  // The first address wakes the supervisor.
  WatchedHost watched() const;
  void watch(WatchedHost host);

  std::vector<Entry> entries() const;
  void set_entries(std::vector<Entry> entries);

  // Wakes the supervisor's wait between probes (one permit).
  void nudge() const { wake_.notify(); }
  rt::Task<void> woken() const { return wake_.wait(); }

 private:
  mutable std::mutex mutex_;
  std::string label_;
  bool detour_ = false;
  WatchedHost watched_;
  std::vector<Entry> entries_;
  rt::Notify wake_;
  rt::Notify detour_changed_;
};

}  // namespace brelk::route
