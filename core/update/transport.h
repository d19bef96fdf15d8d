#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"

namespace brelk::update {

template <class T = void>
using Task = boost::asio::awaitable<T>;

struct FetchAnswer {
  int status = 0;
  std::string reason{};
  std::optional<std::uint64_t> content_length{};  // the "Content-Length" header, when sent
  std::string body{};
};

// Called for each received piece of a body: its length and the announced total.
using ChunkFn = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

// The HTTP side of the update component, so tests can hand it a double. Every status is an answer;
// an error is a transport failure (no connection, TLS, time-out).
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Task<Result<FetchAnswer>> get(std::string url, ChunkFn on_chunk) = 0;
};

// Makes a transport that uses the process's proxy settings, or one that always goes direct.
using TransportFactory = std::function<std::shared_ptr<Transport>(bool proxies_off)>;

}  // namespace brelk::update
