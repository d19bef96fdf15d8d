/*
 * Registers an account on a Matrix homeserver and turns it into a running local session.
 * run_registration prepares the local values, then register_on_server posts the same request again
 * and again, each time with the authentication answer_challenge chose for the last 401, until the
 * server returns a session or an error ends the loop. Progress carries the state between those
 * rounds. Refusals leave as coded errors through map_registration_error. The probes beside it ask
 * a server about its flows, a user name or an invite without creating anything.
 */
#include "core/account/session/registration.h"

#include <algorithm>

#include "base/error/codes.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/account/session/saved_session.h"
#include "core/account/sign_in_inputs.h"

namespace brelk::account {
namespace {

using nlohmann::json;
using records::RegistrationInfo;

// Bounds the loop in register_on_server, so a server that keeps sending challenges cannot hold it
// forever. The first request carries no authentication, which leaves seven answers.
constexpr int kMaxRequests = 8;
constexpr std::string_view kDummy = "m.login.dummy";
constexpr std::string_view kTerms = "m.login.terms";
constexpr std::string_view kToken = "m.login.registration_token";
constexpr std::string_view kEmail = "m.login.email.identity";

bool contains(const std::vector<std::string>& stages, std::string_view stage) {
  return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

// Where one registration stands between its requests.
struct Progress {
  int sent = 0;
  // The stage answered last. Seeing it come up again together with an errcode means that answer
  // was refused.
  std::optional<std::string> last_stage;
  // Goes into the next request as "auth"; empty for the first request, which is sent to obtain the
  // challenge.
  std::optional<json> auth;
};

// The authentication for the next request, or the error that ends the registration.
Result<json> answer_challenge(const json& challenge, const RegistrationRequest& request,
                              const std::optional<std::string>& token, Progress& progress,
                              const Error& challenge_error) {
  // json's value() throws on anything but an object, so the challenge must be one;
  // register_on_server checks that before calling.
  const auto completed = json_read::strings_of(challenge.value("completed", json::array()));
  const StageLists flows = flow_stage_lists(challenge.value("flows", json::array()));
  auto flow = pick_registration_flow(flows, request.email.has_value());
  if (!flow) {
    const bool email_somewhere =
        std::any_of(flows.begin(), flows.end(), [](const auto& stages) { return contains(stages, kEmail); });
    return fail(email_somewhere ? codes::register_email_required.make() : codes::register_unsupported.make());
  }
  // Stages are answered in the flow's order, skipping those the server lists as completed: with
  // the flow [token, e-mail] and completed [token], the next is e-mail.
  auto next = std::find_if(flow->begin(), flow->end(),
                           [&](const auto& stage) { return !contains(completed, stage); });
  // Nothing is left to answer, yet the server refused, so its own error is the outcome. A flow
  // without stages ends here too.
  if (next == flow->end()) {
    return fail(map_registration_error(challenge_error));
  }
  // A 401 without an errcode just asks for the next stage; one with it rejects what was sent.
  // previous is therefore set only after a rejection, and must be read before last_stage is
  // overwritten. Example: the e-mail stage was answered, the server replies with an errcode and
  // e-mail is still not completed, so previous equals *next and the result is email_not_confirmed.
  const bool auth_error = challenge.contains("errcode");
  const std::optional<std::string> previous = auth_error ? progress.last_stage : std::nullopt;
  progress.last_stage = *next;

  const std::optional<std::string> session = text_member(challenge, "session");
  // The server's session id ties the requests of one registration together, so it is echoed
  // whenever the challenge has one.
  auto with_session = [&](json auth) {
    if (session) {
      auth["session"] = *session;
    }
    return auth;
  };
  if (*next == kEmail) {
    if (previous == kEmail) {
      return fail(codes::email_not_confirmed.make());
    }
    if (!request.email) {
      return fail(codes::email_required.make());
    }
    return email_identity_auth(*request.email, session);
  }
  if (*next == kToken) {
    // pick_registration_flow accepts the token stage without knowing whether there is an invite,
    // so a missing one surfaces here.
    if (!token) {
      return fail(codes::invite_required.make());
    }
    // A refusal before any stage passed can only be the invite's.
    if (auth_error && (previous == kToken || completed.empty())) {
      return fail(codes::invite_invalid.make());
    }
    return with_session(json{{"type", kToken}, {"token", *token}});
  }
  // E-mail and token have returned above and pick_registration_flow admits just four stages, so
  // what is left is terms or dummy.
  return with_session(json{{"type", *next == kTerms ? kTerms : kDummy}});
}

// Also takes a body that failed to parse or is no object: find() then gives end(), each text is
// missing and the result is an error. Only the refresh token may be absent.
Result<matrix::Session> session_from(const json& body) {
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto found = body.find(key);
    return found != body.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                     : std::nullopt;
  };
  auto user = text("user_id");
  auto device = text("device_id");
  auto token = text("access_token");
  if (!body.is_object() || !user || !device || !token) {
    return fail("the homeserver's registration answer is incomplete");
  }
  return matrix::Session{*user, *device, *token, text("refresh_token")};
}

// Registers on the server; on success the client holds the new session.
rt::Task<Result<void>> register_on_server(matrix::Client& client, const RegistrationRequest& request) {
  // client and request are references used across suspension points, so the caller must keep both
  // alive until this finishes; run_registration does so by awaiting it at once.
  const std::optional<std::string> token =
      request.invite ? std::optional(invite_token_from_text(*request.invite)) : std::nullopt;
  Progress progress;
  while (true) {
    if (progress.sent == kMaxRequests) {
      co_return fail(codes::register_incomplete.make());
    }
    // Rebuilt in full for each round, as the last one was moved into its call. inhibit_login is
    // false so that the server logs the new account in; session_from needs the access token and
    // device id this brings.
    json body = {{"username", request.user},
                 {"password", request.password},
                 {"initial_device_display_name", kDeviceName},
                 {"inhibit_login", false}};
    if (progress.auth) {
      body["auth"] = *progress.auth;
    }
    matrix::ApiRequest call;
    call.method = "POST";
    call.path = {"_matrix", "client", "v3", "register"};
    call.body = std::move(body);
    // There is no session yet, so no access token to send.
    call.authenticated = false;
    auto response = co_await client.send(std::move(call));
    ++progress.sent;
    if (!response) {
      co_return fail(map_registration_error(response.error()));
    }
    // With exceptions off, a malformed body becomes a discarded value, which the object checks
    // below turn into an ordinary error.
    const json answer = json::parse(response->body, nullptr, false);
    if (response->status >= 200 && response->status < 300) {
      auto session = session_from(answer);
      if (!session) {
        co_return fail(map_registration_error(session.error()));
      }
      // Must happen before returning: run_registration reads the session back from the client to
      // save it.
      client.restore(std::move(*session));
      co_return Result<void>{};
    }
    const Error refused = matrix::parse_matrix_error(*response).to_error();
    // Only a 401 object with "flows" is a challenge. Anything else is final, for example a 400
    // with M_USER_IN_USE, which ends as username_taken.
    if (response->status != 401 || !answer.is_object() || !answer.contains("flows")) {
      co_return fail(map_registration_error(refused));
    }
    auto auth = answer_challenge(answer, request, token, progress, refused);
    if (!auth) {
      co_return fail(auth.error());
    }
    progress.auth = std::move(*auth);
  }
}

// One GET of a sign-up probe: the path with one form-encoded query parameter.
rt::Task<Result<ServiceAnswer>> probe(const HttpFactory& http, const std::string& homeserver_url,
                                      std::string_view path, std::string_view key, std::string value) {
  auto url = with_query(trim_trailing_slashes(homeserver_url) + std::string(path), {{key, value}});
  if (!url) {
    co_return fail(url.error());
  }
  co_return co_await fetch_account_service(http, "GET", std::move(*url));
}

}  // namespace

StageLists flow_stage_lists(const json& flows) {
  StageLists lists;
  if (!flows.is_array()) {
    return lists;
  }
  for (const auto& flow : flows) {
    // A malformed element keeps its place as an empty list and so counts as a flow without stages,
    // which makes registration_info_from report neither invite nor e-mail as needed.
    lists.push_back(flow.is_object() ? json_read::strings_of(flow.value("stages", json()))
                                     : std::vector<std::string>{});
  }
  return lists;
}

RegistrationInfo registration_info_from(int status, const json& body) {
  RegistrationInfo info;
  // A 403 means closed, even if the body lists flows; the defaults are returned. No other status
  // is looked at.
  if (status == 403) {
    return info;
  }
  if (body.is_object()) {
    info.flows = flow_stage_lists(body.value("flows", json()));
  }
  const auto& flows = info.flows;
  // all_of is true for an empty range, so without the emptiness check a server with no flows would
  // seem to need an invite and an e-mail. Example: [[token, dummy], [token, e-mail]] gives
  // needs_invite true, email true and needs_email false.
  auto every = [&](std::string_view stage) {
    return !flows.empty() &&
           std::all_of(flows.begin(), flows.end(), [&](const auto& f) { return contains(f, stage); });
  };
  // Says that the server offers some flow, not that this program can complete one;
  // pick_registration_flow decides that.
  info.enabled = !flows.empty();
  info.needs_invite = every(kToken);
  info.email = std::any_of(flows.begin(), flows.end(), [](const auto& f) { return contains(f, kEmail); });
  info.needs_email = every(kEmail);
  return info;
}

std::string invite_token_from_text(std::string_view typed) {
  std::string_view text = text::trim_white_space(typed);
  // A token parameter wins over the path and needs no link around it: "a token=t#f" gives "t", as
  // a blank, '#' or '&' ends the value.
  if (auto token = token_parameter(text, " #&")) {
    return *token;
  }
  if (text.find("://") != std::string_view::npos) {
    while (!text.empty() && text.back() == '/') {
      text.remove_suffix(1);
    }
    return std::string(text.substr(text.rfind('/') + 1));
  }
  return std::string(text);
}

std::optional<std::vector<std::string>> pick_registration_flow(const StageLists& flows, bool have_email) {
  for (const auto& flow : flows) {
    // all_of holds for a flow without stages, so such a flow is picked and returned as an empty
    // list, which is not the same as nullopt.
    const bool doable = std::all_of(flow.begin(), flow.end(), [&](const std::string& stage) {
      return stage == kDummy || stage == kTerms || stage == kToken || (have_email && stage == kEmail);
    });
    if (doable) {
      return flow;
    }
  }
  return std::nullopt;
}

Error map_registration_error(const Error& error) {
  // Judges by the answer attached to the error, not by its text, which may quote other codes. An
  // error without one, such as a failed connection, has an empty errcode and ends as
  // register_failed with its text as the detail.
  const auto* answer = std::get_if<ServerAnswer>(error.kind());
  const std::string_view errcode = answer != nullptr ? std::string_view(answer->errcode) : "";
  if (errcode == "M_USER_IN_USE") {
    return codes::username_taken.make();
  }
  if (errcode == "M_INVALID_USERNAME") {
    return codes::username_invalid.make();
  }
  if (errcode == "M_WEAK_PASSWORD") {
    return codes::password_weak.make();
  }
  if (errcode == "M_FORBIDDEN" || errcode == "M_REGISTRATION_DISABLED") {
    return codes::register_closed.make();
  }
  return codes::register_failed.make(error.chain_text());
}

rt::Task<Result<RegistrationInfo>> registration_info(const HttpFactory& http, std::string homeserver_url) {
  auto answer = co_await call_account_service(
      http, trim_trailing_slashes(homeserver_url) + "/_matrix/client/v3/register", json::object());
  if (!answer) {
    co_return fail(answer.error());
  }
  // The refusal is the useful answer here, since a 401 carries the flows, so the status is passed
  // on instead of being treated as a failure.
  co_return registration_info_from(answer->status, answer->body);
}

rt::Task<Result<bool>> username_available(const HttpFactory& http, std::string homeserver_url,
                                          std::string user) {
  auto answer = co_await probe(http, homeserver_url, "/_matrix/client/v3/register/available", "username",
                               std::move(user));
  if (!answer) {
    co_return fail(answer.error());
  }
  if (answer->success()) {
    co_return true;
  }
  auto errcode = text_member(answer->body, "errcode");
  if (!errcode || *errcode == "M_USER_IN_USE") {
    co_return false;
  }
  // Another errcode says nothing about the name being taken, so it is an error that starts with
  // the code, as in "M_INVALID_USERNAME: ...".
  co_return fail(*errcode + ": " + text_member(answer->body, "error").value_or(""));
}

rt::Task<Result<std::optional<bool>>> invite_valid(const HttpFactory& http, std::string homeserver_url,
                                                   std::string invite) {
  auto answer =
      co_await probe(http, homeserver_url, "/_matrix/client/v1/register/m.login.registration_token/validity",
                     "token", invite_token_from_text(invite));
  if (!answer) {
    co_return fail(answer.error());
  }
  const json& body = answer->body;
  // The order of the checks matters: [] on a const json needs an object that has the key. False is
  // reported only when the server says so; an unclear answer stays nullopt.
  if (!answer->success() || !body.is_object() || !body.contains("valid") || !body["valid"].is_boolean()) {
    co_return std::optional<bool>();
  }
  co_return std::optional<bool>(body["valid"].get<bool>());
}

rt::Task<Result<records::SessionStart>> run_registration(const AccountContext& context, state::Brelk brelk,
                                                         RegistrationRequest request) {
  const std::string homeserver_url = normalize_homeserver_url(request.homeserver, context.default_homeserver);
  const std::string folder_key = account_folder_key(request.user, homeserver_url);
  // The folder path and the store password are obtained before the request, so a failure in either
  // ends the attempt while no account exists yet.
  auto folder = account_dir(folder_key);
  if (!folder) {
    co_return fail(folder.error());
  }
  auto store_pass = random_base64_token();
  if (!store_pass) {
    co_return fail(store_pass.error());
  }
  auto client = session_client(context, homeserver_url);
  Result<void> registered = co_await register_on_server(*client, request);
  if (!registered) {
    co_return fail(registered.error());
  }
  // The account exists now; only then does a folder of the same name make way for it.
  if (auto reset = reset_account_folder(*folder); !reset) {
    co_return fail(reset.error());
  }
  auto stores = open_account_stores(*folder, *store_pass);
  if (!stores) {
    co_return fail(stores.error());
  }
  // The store password is random and cannot be derived again, so it is saved with the session for
  // reopening the stores later. Saving waits until the stores have opened with it.
  save_session(*context.keyring, client->session(), homeserver_url, folder_key, *store_pass);
  SignedIn signed_in{client, std::move(*stores), *folder, *store_pass};
  co_return co_await context.start_session(std::move(brelk), std::move(signed_in));
}

}  // namespace brelk::account
