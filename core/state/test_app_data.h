#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/env/env.h"
#include "base/log/test_temp_dir.h"

namespace brelk::state::testing {

// A fresh application data folder ($XDG_CONFIG_HOME of the environment) for the life of the object.
class TempAppData {
 public:
  TempAppData()
      : environment_([root = temp_.path()](std::string_view key) -> std::optional<std::string> {
          if (key == "XDG_CONFIG_HOME") {
            return root.string();
          }
          return std::nullopt;
        }) {}

  std::filesystem::path dir() const { return temp_.path() / "org.zorv.brelk"; }

 private:
  log::testing_support::TempDir temp_;
  env::ScopedSource environment_;
};

}  // namespace brelk::state::testing
