#pragma once

#include "app/voice/voice_join.h"
#include "core/people/tasks/task_bodies.h"

namespace brelk::app {

// A moderator's move of the user to another voice room, through the program's own voice join.
class VoiceMover final : public people::VoiceMoves {
 public:
  explicit VoiceMover(const VoiceDeps& voice) : voice_(voice) {}
  rt::Task<Result<void>> move_to(std::string to) override;

 private:
  const VoiceDeps& voice_;
};

}  // namespace brelk::app
