#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "base/runtime/thread_name.h"
#include "core/route/connect_proxy.h"
#include "core/route/dialer.h"
#include "core/route/route_status.h"
#include "core/route/supervisor.h"

namespace brelk::route {

struct RouterSetup {
  std::filesystem::path state_folder;  // holds entries.json; empty: nothing is kept
  std::shared_ptr<Dialer> dialer;
  std::filesystem::path extra_roots;  // PEM roots trusted besides the system's; empty for none
  rt::Clock& clock;
  SupervisorTimes times{};
};

// The running router: the CONNECT proxy and the path supervisor on the thread "brelk-route", which runs
// a single-threaded runtime of its own. Destroying it stops both and joins the thread.
class Router {
 public:
  static Result<std::unique_ptr<Router>> start(RouterSetup setup);
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  std::uint16_t port() const { return port_; }
  // What the program's clients take for HTTPS_PROXY: the port with this run's credential.
  std::string proxy_url() const;
  const std::shared_ptr<RouteStatus>& status() const { return status_; }

  // Asks the proxy for something it must refuse and checks that it answers.
  Result<void> self_test() const;

 private:
  explicit Router(RouterSetup setup);
  Result<void> begin();

  RouterSetup setup_;
  boost::asio::io_context io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::shared_ptr<RouteStatus> status_ = std::make_shared<RouteStatus>();
  std::unique_ptr<ConnectProxy> proxy_;
  rt::TaskSet tasks_;
  std::uint16_t port_ = 0;
  std::string secret_;
  rt::NamedThread thread_;
};

// What starting the router reads and changes outside itself.
struct RouterWorld {
  std::function<bool()> desktop_proxy_in_use;  // the desktop's own proxy setting
  std::function<void(const std::string& name, const std::string& value)> set_variable;  // process env
  std::shared_ptr<Dialer> dialer;
  std::filesystem::path extra_roots;
  rt::Clock& clock;
};

// Stays off (null) when the process or the desktop already has a proxy; otherwise starts the router,
// self-tests it and points the process's HTTPS_PROXY at it, leaving local hosts out through NO_PROXY.
// Never fails: a router that cannot start leaves connections direct, and says so in the log.
std::unique_ptr<Router> start_router(const std::filesystem::path& state_folder, RouterWorld world);

}  // namespace brelk::route
