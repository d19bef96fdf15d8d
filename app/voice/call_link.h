#pragma once

#include <memory>

#include "core/state/session_hooks.h"

namespace brelk::app {

// The voice session's side of the client events: frame keys that arrive go into the current call with
// the stored volumes of their owners; the leave ends it. The elsewhere-membership rule is passed in.
class CallLink final : public state::VoiceLink {
 public:
  explicit CallLink(state::VoiceLink& controls) : controls_(controls) {}

  void set_participant_media_key(state::AppState& state, const std::string& user, const std::string& member,
                                 std::int32_t index, const std::array<std::uint8_t, 32>& key) override;
  void apply_user_volumes(state::AppState& state) override;
  rt::Task<void> check_voice_elsewhere(state::Brelk brelk, std::string room) override {
    return controls_.check_voice_elsewhere(std::move(brelk), std::move(room));
  }
  rt::Task<void> leave_voice(std::shared_ptr<state::VoiceSessionHandle> voice) override;

 private:
  state::VoiceLink& controls_;
};

}  // namespace brelk::app
