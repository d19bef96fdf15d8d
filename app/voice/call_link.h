#pragma once

#include <memory>

#include "app/voice/voice_elsewhere.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// The voice session's side of the client events: frame keys that arrive go into the current call with
// the stored volumes of their owners; a membership of the user's other device ends the call here; the
// leave ends it.
class CallLink final : public state::VoiceLink {
 public:
  explicit CallLink(ElsewhereDeps elsewhere) : elsewhere_(std::move(elsewhere)) {}

  void set_participant_media_key(state::AppState& state, const std::string& user, const std::string& member,
                                 std::int32_t index, const std::array<std::uint8_t, 32>& key) override;
  void apply_user_volumes(state::AppState& state) override;
  rt::Task<void> check_voice_elsewhere(state::Brelk, std::string room) override {
    return app::check_voice_elsewhere(elsewhere_, std::move(room));
  }
  rt::Task<void> leave_voice(std::shared_ptr<state::VoiceSessionHandle> voice) override;

 private:
  ElsewhereDeps elsewhere_;
};

}  // namespace brelk::app
