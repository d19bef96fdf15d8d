/*
 * Speaks the Matrix client-server API over an http::Sender. A public call builds an ApiRequest;
 * send turns it into an HTTP request, adds the access token and repeats it after transport
 * failures and certain statuses, and call also reads the answer as JSON and makes an error of a
 * status outside 200 to 299. Calls that need the status or the raw body use send directly. The
 * session, the soft-logout flag, the sync context and the transaction counter are shared under
 * mutex_, which is not held across a co_await.
 */
#include "platform/matrix/client.h"

#include <openssl/rand.h>

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "platform/matrix/answer_json.h"

namespace brelk::matrix {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::http";
constexpr std::chrono::milliseconds kFirstBackoff{500};

// The rate limit and the gateway statuses, which may pass by themselves; a plain 500 is not among
// them and goes straight back to the caller.
bool retryable_status(int status) {
  return status == 429 || status == 502 || status == 503 || status == 504;
}

// Two digits for each byte, so random_hex(6) has 12 characters; `digits` holds the pair and
// snprintf's terminator.
std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  RAND_bytes(buffer.data(), static_cast<int>(buffer.size()));
  std::string text;
  char digits[3];
  for (unsigned char byte : buffer) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// The answer's text is taken: a large one is freed once parsed, before its tree is built.
Result<json> parse_body(http::Response&& response) {
  // A success without content reads as an empty object instead of failing as bad JSON.
  if (response.body.empty())
    return json::object();
  return parse_answer(std::move(response.body));
}

Result<json> json_or_error(http::Response&& response) {
  // Checked before parsing, because an error answer needs its body intact for parse_matrix_error.
  if (response.status < 200 || response.status >= 300)
    return fail(parse_matrix_error(response).to_error());
  LOG_DEBUG("http: reading an answer of {} bytes", response.body.size());
  return parse_body(std::move(response));
}

}  // namespace

Sleep clock_sleep(rt::Clock& clock) {
  // Holds the clock by reference, so the clock must outlive the Sleep. The coroutine also reads
  // that capture through the lambda object, so the Sleep itself must live until the wait ends;
  // Client keeps it in sleep_.
  return [&clock](std::chrono::milliseconds wait) -> Task<void> { co_await clock.sleep_for(wait); };
}

Sleep real_sleep() {
  return clock_sleep(rt::real_clock());
}

// Works byte by byte, so a UTF-8 character becomes several escapes. "!r:x" gives "%21r%3Ax": the
// upper four bits of '!' (0x21) choose the 2, the lower four the 1.
std::string encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string encode_path_segment(std::string_view text) {
  // encode_component leaves dots as they are, but a segment "." or ".." is a step within a path
  // that URL handling may resolve away. A segment of dots alone is therefore escaped, ".." as
  // "%2E%2E"; "a.b" takes the usual way.
  if (!text.empty() && text.find_first_not_of('.') == std::string_view::npos) {
    std::string dots;
    for (std::size_t i = 0; i < text.size(); ++i)
      dots += "%2E";
    return dots;
  }
  return encode_component(text);
}

Client::Client(std::shared_ptr<http::Sender> http, std::string homeserver_url, RequestConfig config,
               Sleep sleep)
    : http_(std::move(http)),
      homeserver_(std::move(homeserver_url)),
      config_(config),
      sleep_(std::move(sleep)),
      transaction_prefix_(random_hex(6)) {
  // url_for puts a slash before each segment, so one left at the end here would give two in a row.
  while (homeserver_.ends_with('/'))
    homeserver_.pop_back();
}

// Also called by a successful login or registration. The soft-logout flag spoke of the token
// before this one, so it is cleared along with it.
void Client::restore(Session session) {
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
  soft_logged_out_ = false;
}

// Hands out a copy, which stays whole while another caller signs in or out.
std::optional<Session> Client::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

std::optional<std::string> Client::user_id() const {
  std::lock_guard lock(mutex_);
  if (!session_)
    return std::nullopt;
  return session_->user_id;
}

void Client::attach_sync(std::shared_ptr<SyncContext> sync) {
  std::lock_guard lock(mutex_);
  sync_ = std::move(sync);
}

// The returned pointer shares ownership, so the context lives on for the caller even if another is
// attached meanwhile.
std::shared_ptr<SyncContext> Client::sync_context() const {
  std::lock_guard lock(mutex_);
  return sync_;
}

bool Client::soft_logged_out() const {
  std::lock_guard lock(mutex_);
  return soft_logged_out_;
}

// The counter tells apart the ids of one Client, and the random prefix, drawn once in the
// constructor, those of different clients or runs. The server recognises a repeated send by this
// id, so a collision would swallow an event.
std::string Client::new_transaction_id() {
  std::lock_guard lock(mutex_);
  return "brelk" + transaction_prefix_ + "." + std::to_string(++transaction_counter_);
}

// The segments "rooms" and "!r:x" become "/rooms/%21r%3Ax". An empty segment, such as an empty
// state key, still adds its slash. Callers pass plain text: an already escaped value would be
// escaped twice.
std::string Client::url_for(const ApiRequest& request) const {
  std::string url = homeserver_;
  for (const auto& segment : request.path)
    url += "/" + encode_path_segment(segment);
  char separator = '?';
  for (const auto& [key, value] : request.query) {
    url += separator + encode_component(key) + "=" + encode_component(value);
    separator = '&';
  }
  return url;
}

// Doubles from 500 ms up to the cap: attempts 0, 1 and 2 wait 500, 1000 and 2000 ms if max_backoff
// allows it. The shift stops at 20 so that a high attempt number cannot overflow the product.
std::chrono::milliseconds Client::backoff(int attempt) const {
  auto wait = kFirstBackoff * (1LL << std::min(attempt, 20));
  return std::min<std::chrono::milliseconds>(wait, config_.max_backoff);
}

// Success means only that an HTTP answer came; its status may still be an error, which the caller
// has to check. The token is read once before the loop, so the retries carry the same one even if
// the session changes meanwhile.
Task<Result<http::Response>> Client::send(ApiRequest request) {
  http::Request http_request;
  http_request.method = request.method;
  http_request.url = url_for(request);
  http_request.timeout = request.timeout.value_or(config_.timeout);
  // Replaces the limit on the whole transfer, even one the request set, by a limit on standing
  // still: config_.timeout cut to whole seconds.
  if (request.untimed) {
    http_request.timeout.reset();
    http_request.stall_limit = std::chrono::duration_cast<std::chrono::seconds>(config_.timeout);
  }
  http_request.max_body = request.max_body.value_or(config_.max_json_body);
  http_request.minimum_rate = config_.minimum_answer_rate;
  http_request.upload_progress = std::move(request.upload_progress);
  // A raw body wins over a JSON one if both are set, and brings its own content type.
  if (request.raw_body) {
    http_request.body = *request.raw_body;
    http_request.headers.emplace_back("Content-Type", request.content_type);
  } else if (request.body) {
    http_request.body = request.body->dump();
    http_request.headers.emplace_back("Content-Type", "application/json");
  }
  // Without a session this fails before anything is sent, which is why login and registration turn
  // `authenticated` off.
  if (request.authenticated) {
    auto current = session();
    if (!current)
      co_return fail("not signed in");
    http_request.headers.emplace_back("Authorization", "Bearer " + current->access_token);
  }

  // Sends at most retries + 1 times: with retries at 2, attempts 0 and 1 may be repeated and
  // attempt 2 is the last. The loop itself has no end condition; it is left by the co_returns
  // below.
  for (int attempt = 0;; ++attempt) {
    // The sender is given the request by move, and a later attempt needs the headers and the body
    // again.
    http::Request copy = http_request;
    auto result = co_await http_->send(std::move(copy));
    const bool last = attempt >= config_.retries;
    if (!result) {
      // Only a transport failure may go better next time; an answer refused for its size would not.
      const auto* failure = std::get_if<TransportFailure>(result.error().kind());
      // A cancelled request is reported as a transport failure too, but sending it again would
      // undo the cancellation.
      if (last || failure == nullptr || failure->cause == TransportFailure::Cause::cancelled)
        co_return fail(result.error());
      LOG_WARN("matrix: {} {} failed ({}), retrying in {} ms", request.method, request.path.back(),
               result.error().message(), backoff(attempt).count());
      co_await sleep_(backoff(attempt));
      continue;
    }
    // Only notes the soft logout: the session stays in place, and the 401, which is not retried,
    // goes on to the caller.
    if (result->status == 401) {
      auto error = parse_matrix_error(*result);
      if (error.errcode == "M_UNKNOWN_TOKEN" && error.soft_logout) {
        std::lock_guard lock(mutex_);
        soft_logged_out_ = true;
      }
    }
    // On the last attempt a retryable status is returned as a response, not as an error. For a 429
    // the request has its say: with retry_rate_limits off it goes back at once.
    if (!retryable_status(result->status) || last || (result->status == 429 && !request.retry_rate_limits))
      co_return std::move(*result);
    std::chrono::milliseconds wait = backoff(attempt);
    if (result->status == 429) {
      auto error = parse_matrix_error(*result);
      // A wait longer than the back-off cap goes back to the caller with the rate-limit error.
      if (error.retry_after && *error.retry_after > config_.max_backoff)
        co_return std::move(*result);
      // The server's own figure replaces the back-off even when it is shorter: on attempt 2 a
      // retry_after of 300 ms is used in place of 2000 ms.
      if (error.retry_after)
        wait = *error.retry_after;
    }
    LOG_WARN("matrix: {} {} answered {}, retrying in {} ms", request.method, request.path.back(),
             result->status, wait.count());
    co_await sleep_(wait);
  }
}

Task<Result<json>> Client::call(ApiRequest request) {
  auto response = co_await send(std::move(request));
  if (!response)
    co_return fail(response.error());
  co_return json_or_error(std::move(*response));
}

// Puts the path under "/_matrix/client/v3"; calls under other prefixes fill an ApiRequest
// themselves. Without `body` no JSON is sent, so a POST with nothing to say passes json::object(),
// which goes out as "{}".
ApiRequest client_request(std::string method, std::vector<std::string> path, std::optional<json> body) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = {"_matrix", "client", "v3"};
  request.path.insert(request.path.end(), path.begin(), path.end());
  request.body = std::move(body);
  return request;
}

namespace {

// For calls whose answer holds nothing the caller needs: the JSON is dropped, the error kept.
Result<void> as_void(const Result<json>& result) {
  if (!result)
    return fail(result.error());
  return {};
}

// Accepts a failed result as well, so callers pass on what `call` gave them without a check of
// their own: that error goes through, and a successful answer without the field becomes a new one.
Result<std::string> string_field(const Result<json>& result, const char* field) {
  if (!result)
    return fail(result.error());
  auto found = json_read::string_at(*result, field);
  if (!found) {
    return fail(std::string("the homeserver's answer has no ") + field);
  }
  return std::move(*found);
}

Result<Session> session_from(const Result<json>& result) {
  if (!result)
    return fail(result.error());
  auto user = string_field(result, "user_id");
  auto token = string_field(result, "access_token");
  auto device = string_field(result, "device_id");
  if (!user || !token || !device)
    return fail("the homeserver's sign-in answer is incomplete");
  // Positional: the device id goes before the token, and since all three are strings, a swap would
  // still compile.
  Session session{*user, *device, *token};
  // Optional, unlike the three fields above: a server that gives none leaves it empty.
  session.refresh_token = json_read::string_at(*result, "refresh_token");
  return session;
}

}  // namespace

// On success the session is installed in this client before it is returned, so the next call is
// already signed in. A refused login leaves the session that was there untouched.
Task<Result<Session>> Client::login_password(Identifier identifier, std::string password,
                                             std::string device_name, std::optional<std::string> device_id) {
  // A kind other than "m.id.thirdparty" is sent as a user identifier, with `medium` and `address`
  // ignored.
  json id =
      identifier.kind == "m.id.thirdparty"
          ? json{{"type", "m.id.thirdparty"}, {"medium", identifier.medium}, {"address", identifier.address}}
          : json{{"type", "m.id.user"}, {"user", identifier.user}};
  json body = {{"type", "m.login.password"},
               {"identifier", id},
               {"password", std::move(password)},
               {"initial_device_display_name", std::move(device_name)}};
  // Given, it signs in again as that device; left out, the server makes a new one.
  if (device_id)
    body["device_id"] = *device_id;
  auto request = client_request("POST", {"login"}, std::move(body));
  request.authenticated = false;
  auto result = co_await call(std::move(request));
  auto session = session_from(result);
  if (session)
    restore(*session);
  co_return session;
}

// The session goes only once the server has accepted the logout; after a failure it is still here,
// so the call can be repeated.
Task<Result<void>> Client::logout() {
  auto request = client_request("POST", {"logout"}, json::object());
  auto result = co_await call(std::move(request));
  if (!result)
    co_return fail(result.error());
  // Taken after the await, so that the mutex is not held while the request runs.
  std::lock_guard lock(mutex_);
  session_.reset();
  co_return Result<void>{};
}

Task<Result<json>> Client::whoami() {
  auto request = client_request("GET", {"account", "whoami"});
  co_return co_await call(std::move(request));
}

// Registers in one or two steps. The first request has no "auth"; a server that wants interactive
// authentication answers 401 with its flows and a session, and the same body goes out again with
// the dummy stage added. If the first request is accepted outright, the second is skipped.
Task<Result<Session>> Client::register_account(std::string username, std::string password,
                                               std::string device_name) {
  json body = {{"username", username}, {"password", password}, {"initial_device_display_name", device_name}};
  auto first = client_request("POST", {"register"}, body);
  first.authenticated = false;
  // Not `call`, which would turn the 401 into an error and lose the flows in its body.
  auto response = co_await send(std::move(first));
  if (!response)
    co_return fail(response.error());
  if (response->status == 401) {
    // Moves the response out; it is assigned anew below before it is read again.
    auto challenge = parse_body(std::move(*response));
    if (!challenge)
      co_return fail(challenge.error());
    bool dummy_flow = false;
    for (const auto& flow : json_read::array_at(*challenge, "flows")) {
      const json& stages = json_read::array_at(flow, "stages");
      // The dummy stage must be the whole flow: one that pairs it with another stage does not
      // count, since only the dummy stage is answered here.
      if (stages.size() == 1 && stages[0] == "m.login.dummy")
        dummy_flow = true;
    }
    if (!dummy_flow)
      co_return fail("registration needs steps this client cannot take");
    // The session from the challenge ties the second request to the first.
    body["auth"] = {{"type", "m.login.dummy"}, {"session", json_read::text_at(*challenge, "session")}};
    auto second = client_request("POST", {"register"}, body);
    second.authenticated = false;
    response = co_await send(std::move(second));
    if (!response)
      co_return fail(response.error());
  }
  // Reads whichever response came last, so a refusal such as a name already taken comes out as an
  // error here.
  auto session = session_from(json_or_error(std::move(*response)));
  if (session)
    restore(*session);
  co_return session;
}

Task<Result<std::string>> Client::create_room(json body) {
  auto request = client_request("POST", {"createRoom"}, std::move(body));
  auto result = co_await call(std::move(request));
  co_return string_field(result, "room_id");
}

Task<Result<std::string>> Client::join(std::string room_id_or_alias, std::vector<std::string> via) {
  auto request = client_request("POST", {"join", room_id_or_alias}, json::object());
  // Each server is a pair of its own, so the key repeats: "?server_name=a&server_name=b".
  for (auto& server : via)
    request.query.emplace_back("server_name", std::move(server));
  auto result = co_await call(std::move(request));
  co_return string_field(result, "room_id");
}

Task<Result<void>> Client::leave(std::string room_id) {
  auto request = client_request("POST", {"rooms", room_id, "leave"}, json::object());
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<void>> Client::forget(std::string room_id) {
  auto request = client_request("POST", {"rooms", room_id, "forget"}, json::object());
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<void>> Client::invite(std::string room_id, std::string user_id) {
  auto request = client_request("POST", {"rooms", room_id, "invite"}, json{{"user_id", user_id}});
  co_return as_void(co_await call(std::move(request)));
}

namespace {

// Kick and ban: the same body for a different action.
ApiRequest member_action(std::string_view action, const std::string& room_id, const std::string& user_id,
                         const std::optional<std::string>& reason) {
  json body = {{"user_id", user_id}};
  if (reason)
    body["reason"] = *reason;
  return client_request("POST", {"rooms", room_id, std::string(action)}, std::move(body));
}

}  // namespace

Task<Result<void>> Client::kick(std::string room_id, std::string user_id, std::optional<std::string> reason) {
  co_return as_void(co_await call(member_action("kick", room_id, user_id, reason)));
}

Task<Result<void>> Client::ban(std::string room_id, std::string user_id, std::optional<std::string> reason) {
  co_return as_void(co_await call(member_action("ban", room_id, user_id, reason)));
}

Task<Result<void>> Client::unban(std::string room_id, std::string user_id) {
  auto request = client_request("POST", {"rooms", room_id, "unban"}, json{{"user_id", user_id}});
  co_return as_void(co_await call(std::move(request)));
}

// Takes the room as `join` does, with the servers in the query; only the reason travels in the
// body.
Task<Result<std::string>> Client::knock(std::string room_id_or_alias, std::optional<std::string> reason,
                                        std::vector<std::string> via) {
  json body = json::object();
  if (reason)
    body["reason"] = *reason;
  auto request = client_request("POST", {"knock", room_id_or_alias}, std::move(body));
  for (auto& server : via)
    request.query.emplace_back("server_name", std::move(server));
  auto result = co_await call(std::move(request));
  co_return string_field(result, "room_id");
}

// A caller that repeats the whole call after a lost answer should pass the same transaction_id
// again; without one, each call is a new event to the server.
Task<Result<std::string>> Client::send_event(std::string room_id, std::string type, json content,
                                             std::optional<std::string> transaction_id) {
  // Chosen once: every retry inside `call` reuses the same path, so the server dedupes.
  const std::string txn = transaction_id.value_or(new_transaction_id());
  auto request = client_request("PUT", {"rooms", room_id, "send", type, txn}, std::move(content));
  auto result = co_await call(std::move(request));
  co_return string_field(result, "event_id");
}

// Returns the raw response so that the caller can judge the status; a result that holds a value
// does not yet mean the state was set. With retry_rate_limits off, a 429 comes back without a
// wait.
Task<Result<http::Response>> Client::send_state(std::string room_id, std::string type, std::string state_key,
                                                json content, bool retry_rate_limits) {
  auto request = client_request("PUT", {"rooms", room_id, "state", type, state_key}, std::move(content));
  request.retry_rate_limits = retry_rate_limits;
  co_return co_await send(std::move(request));
}

// Has three outcomes: an error, an empty optional for state that is not there, or the content.
Task<Result<std::optional<json>>> Client::get_state(std::string room_id, std::string type,
                                                    std::string state_key) {
  auto request = client_request("GET", {"rooms", room_id, "state", type, state_key});
  auto response = co_await send(std::move(request));
  if (!response)
    co_return fail(response.error());
  // The code is checked along with the status, so a 404 for another reason, such as a path the
  // server does not know, stays an error and does not pass for absent state.
  if (response->status == 404 && parse_matrix_error(*response).errcode == "M_NOT_FOUND") {
    co_return std::optional<json>();
  }
  auto body = json_or_error(std::move(*response));
  if (!body)
    co_return fail(body.error());
  co_return std::optional<json>(std::move(*body));
}

Task<Result<json>> Client::get_all_state(std::string room_id) {
  auto request = client_request("GET", {"rooms", room_id, "state"});
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::members(std::string room_id) {
  auto request = client_request("GET", {"rooms", room_id, "members"});
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::messages(std::string room_id, std::optional<std::string> from, std::string dir,
                                    int limit, std::optional<json> filter) {
  auto request = client_request("GET", {"rooms", room_id, "messages"});
  // Without a token the server starts from the end of the history that `dir` implies.
  if (from)
    request.query.emplace_back("from", *from);
  request.query.emplace_back("dir", dir);
  request.query.emplace_back("limit", std::to_string(limit));
  // The filter travels as JSON text inside the query; url_for escapes its quotes and braces.
  if (filter)
    request.query.emplace_back("filter", filter->dump());
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::context(std::string room_id, std::string event_id, int limit) {
  auto request = client_request("GET", {"rooms", room_id, "context", event_id});
  request.query.emplace_back("limit", std::to_string(limit));
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::event(std::string room_id, std::string event_id) {
  auto request = client_request("GET", {"rooms", room_id, "event", event_id});
  co_return co_await call(std::move(request));
}

Task<Result<std::string>> Client::redact(std::string room_id, std::string event_id,
                                         std::optional<std::string> reason,
                                         std::optional<std::string> transaction_id) {
  json body = json::object();
  if (reason)
    body["reason"] = *reason;
  // Fixed before `call`, as in send_event, so that the retries ask for one redaction and not
  // several.
  const std::string txn = transaction_id.value_or(new_transaction_id());
  auto request = client_request("PUT", {"rooms", room_id, "redact", event_id, txn}, std::move(body));
  auto result = co_await call(std::move(request));
  co_return string_field(result, "event_id");
}

// A marker that is not given is left out of the body and so stays where it is; one request can
// move all three.
Task<Result<void>> Client::read_markers(std::string room_id, std::optional<std::string> fully_read,
                                        std::optional<std::string> read,
                                        std::optional<std::string> read_private) {
  json body = json::object();
  if (fully_read)
    body["m.fully_read"] = *fully_read;
  if (read)
    body["m.read"] = *read;
  if (read_private)
    body["m.read.private"] = *read_private;
  auto request = client_request("POST", {"rooms", room_id, "read_markers"}, std::move(body));
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<void>> Client::typing(std::string room_id, bool typing, std::chrono::milliseconds timeout) {
  // The user id is part of the path, so a missing session has to be caught here, before send would
  // notice it.
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  json body = {{"typing", typing}};
  // Goes only with `typing` true, where it says how long the notice lasts unless renewed; ending
  // it needs no duration.
  if (typing)
    body["timeout"] = timeout.count();
  auto request = client_request("PUT", {"rooms", room_id, "typing", *me}, std::move(body));
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<void>> Client::report(std::string room_id, std::string event_id,
                                  std::optional<std::string> reason) {
  json body = json::object();
  if (reason)
    body["reason"] = *reason;
  auto request = client_request("POST", {"rooms", room_id, "report", event_id}, std::move(body));
  co_return as_void(co_await call(std::move(request)));
}

// `room_id` chooses between the data kept for one room and that of the whole account. An empty
// optional means nothing is stored under the type.
Task<Result<std::optional<json>>> Client::account_data(std::string type, std::optional<std::string> room_id) {
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  auto request = room_id ? client_request("GET", {"user", *me, "rooms", *room_id, "account_data", type})
                         : client_request("GET", {"user", *me, "account_data", type});
  auto response = co_await send(std::move(request));
  if (!response)
    co_return fail(response.error());
  // Here a 404 means absent whatever its error code, unlike in get_state.
  if (response->status == 404)
    co_return std::optional<json>();
  auto body = json_or_error(std::move(*response));
  if (!body)
    co_return fail(body.error());
  co_return std::optional<json>(std::move(*body));
}

// Replaces the whole content stored under the type, so changing one field means reading the rest
// first.
Task<Result<void>> Client::set_account_data(std::string type, json content,
                                            std::optional<std::string> room_id) {
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  auto request = room_id
                     ? client_request("PUT", {"user", *me, "rooms", *room_id, "account_data", type}, content)
                     : client_request("PUT", {"user", *me, "account_data", type}, content);
  co_return as_void(co_await call(std::move(request)));
}

// Without an order the tag is still set, with an empty object as its content.
Task<Result<void>> Client::set_tag(std::string room_id, std::string tag, std::optional<double> order) {
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  json body = json::object();
  if (order)
    body["order"] = *order;
  auto request = client_request("PUT", {"user", *me, "rooms", room_id, "tags", tag}, std::move(body));
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<void>> Client::remove_tag(std::string room_id, std::string tag) {
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  auto request = client_request("DELETE", {"user", *me, "rooms", room_id, "tags", tag});
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<json>> Client::profile(std::string user_id) {
  auto request = client_request("GET", {"profile", user_id});
  co_return co_await call(std::move(request));
}

Task<Result<void>> Client::set_profile_field(std::string field, json value) {
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  // The field's name goes in twice, as the last path segment and as the body's only key:
  // "displayname" with "A" sends {"displayname":"A"}.
  auto request = client_request("PUT", {"profile", *me, field}, json{{field, std::move(value)}});
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<void>> Client::set_presence(std::string presence, std::optional<std::string> status_msg) {
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  json body = {{"presence", presence}};
  // Left out when not given, instead of being sent as an empty text.
  if (status_msg)
    body["status_msg"] = *status_msg;
  auto request = client_request("PUT", {"presence", *me, "status"}, std::move(body));
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<json>> Client::presence(std::string user_id) {
  auto request = client_request("GET", {"presence", user_id, "status"});
  co_return co_await call(std::move(request));
}

// The same upload with an empty progress callback.
Task<Result<std::string>> Client::upload(std::string bytes, std::string content_type,
                                         std::optional<std::string> file_name) {
  co_return co_await upload(std::move(bytes), std::move(content_type), std::move(file_name), {});
}

Task<Result<std::string>> Client::upload(std::string bytes, std::string content_type,
                                         std::optional<std::string> file_name,
                                         http::TransferProgress progress) {
  // Filled by hand because uploads live under the media path and carry bytes, not JSON.
  ApiRequest request;
  request.method = "POST";
  request.path = {"_matrix", "media", "v3", "upload"};
  if (file_name)
    request.query.emplace_back("filename", *file_name);
  request.raw_body = std::move(bytes);
  request.content_type = std::move(content_type);
  request.upload_progress = std::move(progress);
  // A big file over a slow link takes as long as it takes; only a transfer that stops moving fails.
  request.untimed = true;
  auto result = co_await call(std::move(request));
  co_return string_field(result, "content_uri");
}

namespace {

// Splits "mxc://server/id"; anything else (extra slashes, empty parts) is refused.
std::optional<std::pair<std::string, std::string>> split_mxc(const std::string& uri) {
  constexpr std::string_view kScheme = "mxc://";
  if (!uri.starts_with(kScheme))
    return std::nullopt;
  const std::string rest = uri.substr(kScheme.size());
  const auto slash = rest.find('/');
  // In turn: no slash, an empty server, an empty id, a second slash. For "server/id" the slash is
  // at 6, which gives "server" and "id".
  if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size() ||
      rest.find('/', slash + 1) != std::string::npos) {
    return std::nullopt;
  }
  return std::make_pair(rest.substr(0, slash), rest.substr(slash + 1));
}

}  // namespace

Task<Result<http::Response>> Client::download(std::string mxc_uri, std::optional<std::size_t> max_body) {
  // An address that does not split is refused before any request is made.
  auto parts = split_mxc(mxc_uri);
  if (!parts)
    co_return fail("not a media address: " + mxc_uri);
  ApiRequest request;
  request.path = {"_matrix", "client", "v1", "media", "download", parts->first, parts->second};
  // Set here because send would otherwise apply the limit meant for JSON answers.
  request.max_body = max_body.value_or(config_.max_media_body);
  auto response = co_await send(std::move(request));
  if (!response)
    co_return fail(response.error());
  // send returns error statuses as ordinary responses; without this test the JSON of an error
  // would pass for the file's bytes.
  if (response->status != 200)
    co_return fail(parse_matrix_error(*response).to_error());
  co_return std::move(*response);
}

Task<Result<http::Response>> Client::thumbnail(std::string mxc_uri, int width, int height,
                                               std::string method) {
  auto parts = split_mxc(mxc_uri);
  if (!parts)
    co_return fail("not a media address: " + mxc_uri);
  ApiRequest request;
  request.path = {"_matrix", "client", "v1", "media", "thumbnail", parts->first, parts->second};
  request.query = {{"width", std::to_string(width)}, {"height", std::to_string(height)}, {"method", method}};
  // Always the configured bound; unlike `download`, the caller cannot choose another.
  request.max_body = config_.max_media_body;
  auto response = co_await send(std::move(request));
  if (!response)
    co_return fail(response.error());
  if (response->status != 200)
    co_return fail(parse_matrix_error(*response).to_error());
  co_return std::move(*response);
}

// Asks the server once and then answers from the cache. The lock is held across the requests, so
// callers that come meanwhile wait for the first one's result and do not ask as well. A failure is
// not kept, and the next call tries again.
Task<Result<std::uint64_t>> Client::max_upload_size() {
  auto cached = co_await upload_limit_.lock();
  if (*cached) {
    co_return **cached;
  }
  ApiRequest request;
  request.path = {"_matrix", "client", "v1", "media", "config"};
  auto config = co_await call(std::move(request));
  if (!config) {
    // Servers from before authenticated media keep their configuration under the legacy path.
    ApiRequest legacy;
    legacy.path = {"_matrix", "media", "v3", "config"};
    // Replaces the result only on success; if both paths fail, the caller gets the error of the
    // first.
    if (auto old = co_await call(std::move(legacy))) {
      config = std::move(old);
    }
  }
  if (!config) {
    co_return fail(std::move(config.error()).context("media config"));
  }
  auto size = json_read::u64_at(*config, "m.upload.size");
  // An answer without the field counts as a failure, not as "no limit", and is not cached.
  if (!size) {
    co_return fail("media config: no m.upload.size");
  }
  *cached = *size;
  co_return *size;
}

Task<Result<json>> Client::public_rooms(std::optional<std::string> search, int limit) {
  json body = {{"limit", limit}};
  // Without a search text the filter is left out, and the answer is the directory itself, up to
  // `limit` rooms.
  if (search)
    body["filter"] = {{"generic_search_term", *search}};
  auto request = client_request("POST", {"publicRooms"}, std::move(body));
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::search_users(std::string term, int limit) {
  auto request =
      client_request("POST", {"user_directory", "search"}, json{{"search_term", term}, {"limit", limit}});
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::hierarchy(std::string room_id) {
  ApiRequest request;
  request.path = {"_matrix", "client", "v1", "rooms", room_id, "hierarchy"};
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::openid_token() {
  auto me = user_id();
  if (!me)
    co_return fail("not signed in");
  auto request = client_request("POST", {"user", *me, "openid", "request_token"}, json::object());
  co_return co_await call(std::move(request));
}

// The same path as send_state; the delay in the query makes the server hold the event back and
// answer with a delay_id in place of an event_id. update_delayed_event needs that id.
Task<Result<std::string>> Client::send_delayed_state(std::string room_id, std::string type,
                                                     std::string state_key, json content,
                                                     std::chrono::milliseconds delay) {
  auto request = client_request("PUT", {"rooms", room_id, "state", type, state_key}, std::move(content));
  request.query.emplace_back("org.matrix.msc4140.delay", std::to_string(delay.count()));
  auto result = co_await call(std::move(request));
  co_return string_field(result, "delay_id");
}

// `delay_id` is what send_delayed_state returned; `action` goes to the server as it is given.
Task<Result<void>> Client::update_delayed_event(std::string delay_id, std::string action) {
  ApiRequest request;
  request.method = "POST";
  request.path = {"_matrix", "client", "unstable", "org.matrix.msc4140", "delayed_events", delay_id};
  request.body = json{{"action", action}};
  co_return as_void(co_await call(std::move(request)));
}

Task<Result<json>> Client::rtc_transports() {
  ApiRequest request;
  request.path = {"_matrix", "client", "unstable", "org.matrix.msc4143", "rtc", "transports"};
  co_return co_await call(std::move(request));
}

Task<Result<json>> Client::sync(SyncParams params) {
  auto request = client_request("GET", {"sync"});
  // Without a token the server answers with an initial sync, the largest kind of answer.
  if (params.since)
    request.query.emplace_back("since", *params.since);
  request.query.emplace_back("timeout", std::to_string(params.timeout.count()));
  if (params.filter)
    request.query.emplace_back("filter", *params.filter);
  if (params.set_presence)
    request.query.emplace_back("set_presence", *params.set_presence);
  if (params.full_state)
    request.query.emplace_back("full_state", "true");
  // The server may hold the request for params.timeout before it answers, so the usual limit is
  // added on top: a poll of 30 s with a configured 10 s may take 40 s. The usual limit alone would
  // cut off a quiet poll.
  request.timeout = params.timeout + config_.timeout;
  // Sync answers have a bound of their own, apart from the one for other JSON.
  request.max_body = config_.max_sync_body;
  co_return co_await call(std::move(request));
}

}  // namespace brelk::matrix
