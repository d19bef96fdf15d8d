/*
 * Runs the lab flow's steps on the parts handed over in deps_: sign-in through the account
 * context, voice join and screen share through the entry points given there, the ready event
 * through the shell. The class adds no state of its own; sign-in and the device id meet in the
 * shared brelk, so device_id() has something to report only once a client with a session is there.
 */
#include "app/program/program_lab.h"

#include "base/records/session_events.h"
#include "core/account/session/sign_in.h"
#include "core/account/sign_in_inputs.h"

namespace brelk::app {

Result<Lab> ProgramLab::credentials() {
  return load_lab_credentials(deps_.env);
}

rt::Task<Result<void>> ProgramLab::log_in(std::string homeserver, std::string user, std::string password) {
  // Made before the sign-in is tried, so a failure here ends the step with nothing sent to the
  // homeserver.
  auto store_pass = account::random_base64_token();
  if (!store_pass) {
    co_return fail(std::move(store_pass.error()));
  }
  auto signed_in = co_await account::log_in(deps_.account.context, deps_.brelk, std::move(homeserver),
                                            std::move(user), std::move(password), std::move(*store_pass));
  if (!signed_in) {
    co_return fail(std::move(signed_in.error()));
  }
  co_return Result<void>{};
}

rt::Task<std::string> ProgramLab::device_id() {
  // Held until the coroutine ends, so the client can't be replaced between the null check and the
  // reading of its session. No client and no session both give an empty string.
  auto state = co_await deps_.brelk->lock();
  if (!state->client) {
    co_return std::string();
  }
  auto session = state->client->session();
  co_return session ? session->device_id : std::string();
}

rt::Task<Result<void>> ProgramLab::join_voice(std::string room_id) {
  VoiceJoin join{.room_id = std::move(room_id)};
  auto joined = co_await join_voice_from_app(deps_.voice, std::move(join));
  co_return joined;
}

rt::Task<Result<std::string>> ProgramLab::share_screen(LabShare share) {
  auto started = co_await deps_.share.start_screen_share(std::move(share));
  co_return started;
}

void ProgramLab::emit_ready() {
  records::emit_event<records::ReadyEvent>(deps_.shell);
}

}  // namespace brelk::app
