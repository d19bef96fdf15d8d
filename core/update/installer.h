#pragma once

#include <string_view>

#include "core/update/failure.h"
#include "core/update/feed.h"

namespace brelk::update {

// Puts a verified package in place of the running program. Failures are of kind `io`.
class Installer {
 public:
  virtual ~Installer() = default;
  virtual Outcome<void> install(const Update& update, std::string_view package) = 0;
};

}  // namespace brelk::update
