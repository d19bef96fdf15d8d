#pragma once

#include "core/state/session_hooks.h"

namespace brelk::app {

// What a session reads of its account: the device's key-recovery state and the chosen status's file.
class SessionAccount final : public state::AccountLink {
 public:
  rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Client> client) override;
  std::optional<std::filesystem::path> status_file_path() override;
};

}  // namespace brelk::app
