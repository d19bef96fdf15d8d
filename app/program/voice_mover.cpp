/*
 * Moves the user by running the program's own join, and carries the push-to-talk key over: it is
 * read from the old call and set again on the new one after the join succeeds.
 */
#include "app/program/voice_mover.h"

#include "core/voice/voice_session.h"

namespace brelk::app {
namespace {

// Null outside a call, and also when the handle is not a VoiceSession.
rt::Task<std::shared_ptr<voice::VoiceSession>> current_call(const VoiceDeps& voice) {
  auto state = co_await voice.brelk->lock();
  co_return std::dynamic_pointer_cast<voice::VoiceSession>(state->voice);
}

}  // namespace

rt::Task<Result<void>> VoiceMover::move_to(std::string to) {
  std::optional<input::PttKey> key;
  if (auto call = co_await current_call(voice_)) {
    key = call->ptt_mode();
  }
  // Without a call, or with kind none, the join starts unmuted.
  const bool push_to_talk = key && key->kind != input::PttKey::Kind::none;
  // Named, not a braced temporary inside the co_await: g++ 12 destroys such a temporary twice.
  VoiceJoin join{.room_id = std::move(to), .start_muted = push_to_talk};
  auto joined = co_await join_voice_from_app(voice_, std::move(join));
  if (!joined) {
    co_return fail(std::move(joined.error()));
  }
  if (push_to_talk) {
    if (auto call = co_await current_call(voice_)) {
      (void)call->set_ptt_mode(*key);
    }
  }
  co_return Result<void>();
}

}  // namespace brelk::app
