#pragma once

#include "core/people/tasks/task_bodies.h"

namespace brelk::people {

// Asks the homeserver for the signed-in user's presence record.
class HomeserverPresence final : public OwnPresence {
 public:
  rt::Task<Result<std::string>> own_presence(std::shared_ptr<matrix::Client> client) override;
};

}  // namespace brelk::people
