#pragma once

// Account stores in a folder of their own, made empty for one measurement and removed with them.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/matrix/store/account_stores.h"

namespace brelk::bench {

class FreshStores {
 public:
  // When the stores cannot be opened the reason is printed and the object is false.
  explicit FreshStores(std::string_view name)
      : folder_(std::filesystem::temp_directory_path() /
                ("brelk-" + std::string(name) + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    auto stores = matrix::store::AccountStores::open(folder_, "bench passphrase");
    if (!stores) {
      std::fprintf(stderr, "bench: %s\n", stores.error().chain_text().c_str());
      return;
    }
    stores_ = std::move(*stores);
  }
  FreshStores(const FreshStores&) = delete;
  FreshStores& operator=(const FreshStores&) = delete;
  ~FreshStores() {
    stores_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  explicit operator bool() const { return stores_ != nullptr; }
  matrix::store::AccountStores& operator*() { return *stores_; }
  matrix::store::AccountStores* operator->() { return stores_.get(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<matrix::store::AccountStores> stores_;
};

}  // namespace brelk::bench
