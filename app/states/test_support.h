#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/state/test_app_data.h"
#include "platform/matrix/client.h"

namespace brelk::app::testing {

using state::testing::TempAppData;

// A signed-in client that never reaches a server.
inline std::shared_ptr<matrix::Client> signed_in_client(const std::string& user = "@me:hs") {
  auto client = std::make_shared<matrix::Client>(nullptr, "https://hs.invalid");
  client->restore(matrix::Session{user, "DEVICE", "token"});
  return client;
}

}  // namespace brelk::app::testing
