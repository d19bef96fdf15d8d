/*
 * Runs the user's steps of device verification on top of matrix::Encryption. The two request
 * functions first check that the keys they need exist and answer a flow id; the caller passes that
 * id to accept, confirm or cancel. Those three keep no state of their own: each asks the
 * encryption object for the flow's current state and acts only if it allows the step. Errors of
 * the calls underneath are passed on with a word of context for the step that failed.
 */
#include "core/settings/verification_commands.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "platform/matrix/encryption.h"

namespace brelk::settings {
namespace {

using matrix::crypto::VerificationState;
using nlohmann::json;

// One message for three cases: no encryption object, an unknown flow and a flow in the wrong
// state.
constexpr std::string_view kFlowOver = "сверка уже закончилась";

// A flow without a state, such as an unknown id, counts as over, so callers need no separate test
// for it.
bool is_over(std::optional<VerificationState> state) {
  return !state || *state == VerificationState::done || *state == VerificationState::cancelled;
}

// A verdict needs a comparison under way: started, keys exchanged or confirmed here already.
bool has_comparison(std::optional<VerificationState> state) {
  return state && (*state == VerificationState::started || *state == VerificationState::keys_exchanged ||
                   *state == VerificationState::confirmed);
}

}  // namespace

rt::Task<Result<std::string>> verify_this_device(matrix::Client& client,
                                                 std::shared_ptr<matrix::Encryption> encryption) {
  const std::string me = client.user_id().value_or("");
  // In a Matrix key query an empty device list asks for all of the user's devices; the answer also
  // carries the master keys, which are what is looked at here.
  json body = {{"device_keys", {{me, json::array()}}}};
  auto request = matrix::client_request("POST", {"keys", "query"}, std::move(body));
  auto keys = co_await client.call(std::move(request));
  if (!keys) {
    co_return fail(std::move(keys.error()).context("identity"));
  }
  // Without a master key the account has no signing identity to verify against, so the flow is not
  // requested at all.
  if (!encryption || !json_read::at(*keys, "master_keys", me).is_object()) {
    co_return fail("у учётки нет ключа подписи — создайте ключ восстановления");
  }
  auto flow = co_await encryption->request_self_verification();
  if (!flow) {
    co_return fail(std::move(flow.error()).context("verification request"));
  }
  co_return std::move(*flow);
}

rt::Task<Result<std::string>> verify_device(std::shared_ptr<matrix::Encryption> encryption,
                                            std::string device_id) {
  if (!encryption) {
    co_return fail("у устройства нет ключей шифрования — сверить нельзя");
  }
  const std::string me = encryption->user_id();
  auto known = co_await encryption->known_devices(me);
  // Checked before the request, while device_id is still whole: it is moved away below. An id not
  // among the account's known devices gets the same message as a missing encryption object.
  if (std::ranges::none_of(known, [&](const auto& keys) { return keys.device_id == device_id; })) {
    co_return fail("у устройства нет ключей шифрования — сверить нельзя");
  }
  auto flow = co_await encryption->request_verification(me, std::move(device_id));
  if (!flow) {
    co_return fail(std::move(flow.error()).context("verification request"));
  }
  co_return std::move(*flow);
}

rt::Task<Result<void>> verify_confirm(std::shared_ptr<matrix::Encryption> encryption, std::string flow_id,
                                      bool matches) {
  // The null test must stay first, as the state is asked through the pointer. A flow only
  // requested so far is refused too: there are no emoji to judge yet.
  if (!encryption || !has_comparison(encryption->verification_state(flow_id))) {
    co_return fail(std::string(kFlowOver));
  }
  if (matches) {
    if (auto confirmed = co_await encryption->confirm_verification(std::move(flow_id)); !confirmed) {
      co_return fail(std::move(confirmed.error()).context("confirm"));
    }
    co_return Result<void>{};
  }
  // A mismatch is a verdict like any other: it cancels the flow, and the function reports success
  // if the cancel went through.
  std::string code = "m.mismatched_sas";
  std::string reason = "The emoji did not match";
  auto cancelled =
      co_await encryption->cancel_verification(std::move(flow_id), std::move(code), std::move(reason));
  if (!cancelled) {
    co_return fail(std::move(cancelled.error()).context("mismatch"));
  }
  co_return Result<void>{};
}

rt::Task<Result<void>> verify_accept(std::shared_ptr<matrix::Encryption> encryption, std::string flow_id) {
  // Asks less than verify_confirm: any flow that is not done or cancelled may be accepted.
  if (!encryption || is_over(encryption->verification_state(flow_id))) {
    co_return fail(std::string(kFlowOver));
  }
  if (auto accepted = co_await encryption->accept_verification(std::move(flow_id)); !accepted) {
    co_return fail(std::move(accepted.error()).context("accept"));
  }
  co_return Result<void>{};
}

// Has no result to give: a flow already over returns early, and an error from the cancel itself is
// dropped.
rt::Task<void> verify_cancel(std::shared_ptr<matrix::Encryption> encryption, std::string flow_id) {
  if (!encryption || is_over(encryption->verification_state(flow_id))) {
    co_return;
  }
  std::string code = "m.user";
  std::string reason = "The user cancelled";
  (void)co_await encryption->cancel_verification(std::move(flow_id), std::move(code), std::move(reason));
}

}  // namespace brelk::settings
