#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/base/env.h"
#include "platform/matrix/client.h"

namespace brelk::app::testing {

// A temporary application data folder ($XDG_CONFIG_HOME) for the life of the object.
class TempAppData {
 public:
  explicit TempAppData(const std::string& name)
      : root_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))),
        environment_([this](std::string_view key) -> std::optional<std::string> {
          if (key == "XDG_CONFIG_HOME") {
            return root_.string();
          }
          return std::nullopt;
        }) {
    std::filesystem::remove_all(root_);
  }
  ~TempAppData() { std::filesystem::remove_all(root_); }
  TempAppData(const TempAppData&) = delete;
  TempAppData& operator=(const TempAppData&) = delete;

  std::filesystem::path dir() const { return root_ / "org.zorv.brelk"; }

 private:
  std::filesystem::path root_;
  env::ScopedSource environment_;
};

// A signed-in client that never reaches a server.
inline std::shared_ptr<matrix::Client> signed_in_client(const std::string& user = "@me:hs") {
  auto client = std::make_shared<matrix::Client>(nullptr, "https://hs.invalid");
  client->restore(matrix::Session{user, "DEVICE", "token"});
  return client;
}

}  // namespace brelk::app::testing
