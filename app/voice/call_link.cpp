/*
 * Passes frame keys, stored volumes and the leave on to the voice session.
 */
#include "app/voice/call_link.h"

#include "app/voice/voice_join.h"
#include "base/text/participant_identity.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

void CallLink::set_participant_media_key(state::AppState& state, const std::string& user,
                                         const std::string& member, std::int32_t index,
                                         const std::array<std::uint8_t, 32>& key) {
  const std::string identity = participant_identity(user, member);
  // Recorded even when there is no call, so the identity is already tied to its user if a call
  // starts later.
  state.participant_user_ids[identity] = user;
  if (auto call = std::dynamic_pointer_cast<voice::VoiceSession>(state.voice)) {
    call->set_participant_key(identity, index, key);
  }
}

void CallLink::apply_user_volumes(state::AppState& state) {
  // The app:: is needed: the bare name would find this member function and recurse.
  app::apply_user_volumes(state);
}

rt::Task<void> CallLink::leave_voice(std::shared_ptr<state::VoiceSessionHandle> voice) {
  if (voice) {
    co_await voice->leave();
  }
}

}  // namespace brelk::app
