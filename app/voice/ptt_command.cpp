#include "app/voice/ptt_command.h"

#include "app/commands/args/notify_args.h"
#include "app/voice/voice_controls.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

namespace {

// No key, or the key the page names.
Result<input::PttKey> ptt_key_of(const std::optional<std::string>& given) {
  if (!given) {
    return input::PttKey{};
  }
  auto key = input::parse_ptt_key(*given);
  if (!key) {
    return fail("push-to-transmit: unknown key " + *given);
  }
  return *key;
}

}  // namespace

Result<void> bind_ptt_command(commands::CommandTable& table, const VoiceDeps& deps) {
  return table.bind<commands::PttArgs>(
      [&deps](commands::CallContext, commands::PttArgs args) -> boost::asio::awaitable<Result<std::uint8_t>> {
        auto key = ptt_key_of(args.key);
        if (!key) {
          co_return fail(key.error().message());
        }
        Result<void> set;
        {
          auto state = co_await deps.brelk->lock();
          auto call = std::dynamic_pointer_cast<voice::VoiceSession>(state->voice);
          if (!call) {
            co_return fail("push-to-transmit: not in voice");
          }
          // The state lock keeps a mute from the page between the key's change and the track's.
          set = call->set_ptt_mode(*key);
          if (set) {
            const std::uint8_t mode = key->kind == input::PttKey::Kind::none ? 255 : 0;
            co_return mode;
          }
          // No key opens the microphone now: the mute switch says it is off, and turning it on opens
          // the microphone without the key.
          switch_mic_muted(deps, *state, true);
        }
        co_await deps.publisher.publish();
        co_return fail(set.error().chain_text());
      });
}

}  // namespace brelk::app
