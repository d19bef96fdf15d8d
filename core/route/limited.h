#pragma once

#include <string>

#include "base/error/error.h"
#include "base/runtime/clock.h"

namespace brelk::route {

// `request` with at most `limit` of the clock's time; running out is the failure "<what> timed out".
template <class T>
rt::Task<Result<T>> limited(rt::Clock& clock, rt::Clock::Duration limit, rt::Task<Result<T>> request,
                            std::string what) {
  auto answer = co_await rt::with_timeout(clock, limit, std::move(request), what + " timed out");
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  co_return std::move(*answer);
}

}  // namespace brelk::route
