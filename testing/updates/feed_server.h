#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "testing/updates/signing.h"

namespace brelk::testing_updates {

// What the server answers on one path.
struct Route {
  int status = 200;
  std::string body{};
  std::string content_type = "application/octet-stream";
  bool chunked = false;  // no Content-Length: the body goes in chunked transfer coding
  bool hold = false;     // never answer (the connection stays open until the server stops)
};

// An update feed and package host on 127.0.0.1 with a port of its own, served from a thread of its own
// for the lifetime of the object. GET only; unknown paths answer 404.
class FeedServer {
 public:
  static constexpr std::string_view kFeedPath = "/brelk-updates/latest.json";

  FeedServer();
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path = kFeedPath) const;

  void set(std::string path, Route route);
  // The feed answers 204 No Content.
  void set_no_update();
  // The feed offers `version` for the given platform keys, its package at /packages/brelk-<version>.pkg
  // signed with `signer` (trusted comment "timestamp:<t>\tfile:<name>\tversion:<version>" unless given),
  // plus the .minisig file beside the package. Extra top-level feed keys come from `extra` (a JSON
  // object text, e.g. R"({"min_version":"0.5.15"})").
  void publish(std::string_view version, std::string package, const TestSigner& signer,
               std::string_view extra = "{}", std::string_view trusted_comment = {},
               std::vector<std::string> platform_keys = {"linux-x86_64", "linux-aarch64", "linux"});

  // Requests received on a path so far.
  int hits(std::string_view path = kFeedPath) const;

  // Used by the connection handlers.
  Route route_for(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Route, std::less<>> routes_;
  std::map<std::string, int, std::less<>> hits_;
  std::thread thread_;
};

}  // namespace brelk::testing_updates
