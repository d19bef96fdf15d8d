#pragma once

#include <memory>

#include "core/update/transport.h"

namespace brelk::testing_updates {

// A plain-HTTP transport on Boost.Beast for tests against the feed double: one connection per request,
// the body reported piece by piece as it arrives. Counts the requests made with and without proxies
// (it never uses one; the flag is only recorded).
class LoopbackTransport final : public update::Transport {
 public:
  struct Counts {
    int with_proxies = 0;
    int direct = 0;
  };
  explicit LoopbackTransport(bool proxies_off = false, std::shared_ptr<Counts> counts = nullptr)
      : proxies_off_(proxies_off), counts_(std::move(counts)) {}

  update::Task<Result<update::FetchAnswer>> get(std::string url, update::ChunkFn on_chunk) override;

 private:
  bool proxies_off_;
  std::shared_ptr<Counts> counts_;
};

}  // namespace brelk::testing_updates
