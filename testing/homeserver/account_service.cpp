// The account service of the maker's homeserver: registration's interactive authentication (dummy,
// terms, registration token, confirmed e-mail), e-mail verification with a short code (/_zorv/email/submit)
// or a link token, password reset by e-mail, and the account's e-mail addresses.

#include <algorithm>
#include <utility>

#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// The object check lets callers pass null JSON, as happens when "threepid_creds" is missing from
// the auth data: the result is an empty string.
std::string str(const json& value, const char* key) {
  if (!value.is_object())
    return {};
  auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// True only for a complete match. The sizes are compared first because std::equal takes its length
// from the path alone: a longer path would read past the pattern, and a shorter one would match as
// a prefix.
bool is(const std::vector<std::string>& path, std::initializer_list<std::string_view> pattern) {
  return path.size() == pattern.size() && std::equal(path.begin(), path.end(), pattern.begin());
}

// "alice.b" passes, "Alice" does not. Empty input needs its own test, since all_of is true for an
// empty range.
bool valid_localpart(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("._=-/").find(c) != std::string_view::npos;
  });
}

json flows_json(const std::vector<std::vector<std::string>>& flows) {
  json out = json::array();
  for (const auto& stages : flows)
    out.push_back({{"stages", stages}});
  return out;
}

}  // namespace

// Picks the handler by method and path. An empty result means the request is not one of these, and
// the caller may try elsewhere. Most routes work without a session; password_change looks for one
// itself, and the 3pid routes are authenticated here.
std::optional<Reply> Handlers::account_service() {
  const auto& p = call_.path;
  const auto& m = call_.method;
  if (m == "POST" && is(p, {"_zorv", "email", "submit"}))
    return email_submit_code();
  if (m == "GET" && (is(p, {"_matrix", "client", "unstable", "registration", "email", "submit_token"}) ||
                     is(p, {"_matrix", "client", "unstable", "add_threepid", "email", "submit_token"})))
    return email_submit_token();
  if (m == "POST" && is(p, {"_synapse", "client", "password_reset", "email", "submit_token"}))
    return email_submit_token();
  if (m == "GET" && is(p, {"_matrix", "client", "v1", "register", "m.login.registration_token", "validity"}))
    return registration_token_validity();
  // The length test has to come first: it makes the three comparisons valid and leaves at least
  // one segment for rest.
  if (p.size() < 4 || p[0] != "_matrix" || p[1] != "client" || p[2] != "v3")
    return std::nullopt;
  const std::vector<std::string> rest(p.begin() + 3, p.end());
  if (m == "GET" && is(rest, {"register", "available"}))
    return username_available();
  if (m == "POST" && is(rest, {"register", "email", "requestToken"}))
    return email_request_token("register");
  if (m == "POST" && is(rest, {"account", "password", "email", "requestToken"}))
    return email_request_token("password_reset");
  if (m == "POST" && is(rest, {"account", "password"}))
    return password_change();

  // Settled before authenticating, so a path that does not belong here returns nothing instead of
  // a 401.
  const bool threepid_call =
      (m == "POST" && is(rest, {"account", "3pid", "email", "requestToken"})) ||
      (m == "GET" && is(rest, {"account", "3pid"})) ||
      (m == "POST" && (is(rest, {"account", "3pid", "add"}) || is(rest, {"account", "3pid", "delete"})));
  if (!threepid_call)
    return std::nullopt;
  auto session = w_.authenticate(call_);
  if (!session)
    return error_reply(401, call_.access_token ? "M_UNKNOWN_TOKEN" : "M_MISSING_TOKEN",
                       "Invalid access token");
  session_ = *session;
  // threepid_call has narrowed the choice, so the length is enough: four segments are the e-mail
  // token request, two the address list, three add or delete. A new 3pid route has to fit this
  // scheme or be tested before it.
  if (rest.size() == 4)
    return email_request_token("add_to_account");
  if (rest.size() == 2)
    return threepids();
  return rest[2] == "add" ? threepid_add() : threepid_delete();
}

// Starts an e-mail verification for one purpose and records the mail in w_.mails_. The purpose is
// stored with it, and confirmed_verification later accepts it for that purpose only.
Reply Handlers::email_request_token(const std::string& purpose) {
  const json& body = call_.body;
  const std::string email = str(body, "email");
  const std::string secret = str(body, "client_secret");
  const int attempt = body.value("send_attempt", 0);
  if (email.find('@') == std::string::npos || secret.empty())
    return error_reply(400, "M_INVALID_PARAM", "Invalid email or client secret");
  std::optional<std::string> owner;
  for (const auto& [id, user] : w_.users_) {
    if (std::find(user.emails.begin(), user.emails.end(), email) != user.emails.end())
      owner = id;
  }
  // A password reset needs an account that holds the address; registering or adding an address
  // needs one that nobody holds.
  if (purpose == "password_reset" && !owner)
    return error_reply(400, "M_THREEPID_NOT_FOUND", "Email not found");
  if (purpose != "password_reset" && owner)
    return error_reply(400, "M_THREEPID_IN_USE", "Email is already in use");
  // A repeated request with the same secret and no higher attempt sends nothing new.
  for (auto& [sid, verification] : w_.email_verifications_) {
    // After attempt 1, another request with attempt 1 gets the same sid back, while attempt 2
    // makes a new verification with its own sid, code and mail. A request without send_attempt
    // counts as 0.
    if (verification.client_secret == secret && verification.email == email &&
        verification.purpose == purpose && attempt <= verification.send_attempt)
      return Reply{.body = json{{"sid", sid}}};
  }
  // One counter value gives the sid, code and token. The remainder keeps the code at six digits,
  // from 100000 to 999999: n = 1 gives sid "sid1", code 100000 + 7919 = 107919 and token
  // "tok31337".
  const std::uint64_t n = ++w_.counter_;
  EmailVerification verification{.sid = "sid" + std::to_string(n),
                                 .client_secret = secret,
                                 .email = email,
                                 .purpose = purpose,
                                 .code = std::to_string(100000 + (n * 7919) % 900000),
                                 .token = "tok" + std::to_string(n * 31337),
                                 .send_attempt = attempt};
  w_.mails_.push_back(
      Mail{.to = email,
           .sid = verification.sid,
           .code = verification.code,
           .link = "/_zorv/email/verify?token=" + verification.token + "&sid=" + verification.sid,
           .lang = str(body, "lang")});
  // Copied out before the move below, after which verification.sid can no longer be relied on.
  const std::string sid = verification.sid;
  w_.email_verifications_[sid] = std::move(verification);
  return Reply{.body = json{{"sid", sid}}};
}

// Sid, client secret and code must all match. This only marks the verification as validated; the
// registration, reset or address change is a later request that looks it up through
// confirmed_verification.
Reply Handlers::email_submit_code() {
  const json& body = call_.body;
  auto found = w_.email_verifications_.find(str(body, "sid"));
  if (found == w_.email_verifications_.end() || found->second.client_secret != str(body, "client_secret") ||
      found->second.code != str(body, "code"))
    return error_reply(400, "M_UNKNOWN", "Wrong or expired code");
  found->second.validated = true;
  return Reply{};
}

// Does the same as email_submit_code but with the token from the link, and reads its values from
// the query string for the POST route as well.
Reply Handlers::email_submit_token() {
  auto query = [&](const char* key) {
    auto found = call_.query.find(key);
    return found == call_.query.end() ? std::string() : found->second;
  };
  auto found = w_.email_verifications_.find(query("sid"));
  if (found == w_.email_verifications_.end() || found->second.client_secret != query("client_secret") ||
      found->second.token != query("token"))
    return error_reply(400, "M_UNKNOWN", "Wrong or expired token");
  found->second.validated = true;
  return Reply{.body = json{{"success", true}}};
}

// Null for an unknown sid, a wrong secret, an unconfirmed address or another purpose, without
// saying which. The purpose test keeps a mail confirmed for registering from resetting a password.
// The pointer refers into w_.email_verifications_, so it must not be used after that entry is
// erased.
const EmailVerification* Handlers::confirmed_verification(const json& creds, std::string_view purpose) const {
  auto found = w_.email_verifications_.find(str(creds, "sid"));
  if (found == w_.email_verifications_.end() || found->second.client_secret != str(creds, "client_secret") ||
      !found->second.validated || found->second.purpose != purpose)
    return nullptr;
  return &found->second;
}

Reply Handlers::username_available() {
  auto name = call_.query.find("username");
  // A missing parameter becomes an empty name, which valid_localpart refuses, so it is reported as
  // an invalid user name.
  const std::string username = name == call_.query.end() ? std::string() : name->second;
  if (!valid_localpart(username))
    return error_reply(400, "M_INVALID_USERNAME", "User ID can only contain characters a-z, 0-9, or '=_-./'");
  if (w_.users_.contains(w_.user_id(username)))
    return error_reply(400, "M_USER_IN_USE", "User ID already taken.");
  return Reply{.body = json{{"available", true}}};
}

// A token is valid while it has uses left. Asking does not spend one, and an unknown token and a
// used-up one both give false with a normal reply.
Reply Handlers::registration_token_validity() {
  auto token = call_.query.find("token");
  bool valid = false;
  if (token != call_.query.end()) {
    auto found = w_.registration_tokens_.find(token->second);
    valid = found != w_.registration_tokens_.end() && found->second > 0;
  }
  return Reply{.body = json{{"valid", valid}}};
}

// Runs one step of registration's authentication: returns the 401 to send while stages are
// missing, and nothing once a flow is complete. With the single flow {m.login.dummy}, a first call
// without auth opens a session such as "uia1" and returns 401; a second with that session and type
// m.login.dummy completes the flow. The email argument is written only on completion.
std::optional<Reply> Handlers::registration_challenge(std::optional<std::string>& email) {
  const json auth = call_.body.value("auth", json::object());
  std::string session = str(auth, "session");
  std::optional<std::pair<std::string, std::string>> auth_error;
  // An unknown session id is replaced by a new session, so earlier progress does not carry over.
  // The stage in the same request is still handled below and counts for the new session.
  if (session.empty() || !w_.uia_sessions_.contains(session)) {
    session = "uia" + std::to_string(++w_.counter_);
    w_.uia_sessions_[session] = json{{"completed", json::array()}};
    if (w_.next_registration_error_) {
      // The exchange empties the prepared error, so it applies to one new session only. It reaches
      // the client only if this request ends in the 401 below.
      auth_error = {*std::exchange(w_.next_registration_error_, std::nullopt), "Refused"};
    }
  }
  // A reference into the map, so everything needed from it must be read before the session is
  // erased on completion.
  json& progress = w_.uia_sessions_[session];
  const std::string stage = str(auth, "type");
  if (stage == "m.login.dummy" || stage == "m.login.terms") {
    progress["completed"].push_back(stage);
  } else if (stage == "m.login.registration_token") {
    auto token = w_.registration_tokens_.find(str(auth, "token"));
    if (token != w_.registration_tokens_.end() && token->second > 0) {
      progress["completed"].push_back(stage);
      // Only remembered here. The use is counted off when a flow completes, so a registration
      // given up halfway does not cost one.
      progress["token"] = token->first;
    } else {
      auth_error = {"M_FORBIDDEN", "Invalid registration token"};
    }
  } else if (stage == "m.login.email.identity") {
    if (const auto* verification = confirmed_verification(auth.value("threepid_creds", json()), "register")) {
      progress["completed"].push_back(stage);
      progress["email"] = verification->email;
    } else {
      auth_error = {"M_THREEPID_AUTH_FAILED", "Email has not been validated"};
    }
  }
  const auto completed = progress["completed"].get<std::vector<std::string>>();
  // Stages may come in any order and repeats do no harm, since each stage of a flow only has to
  // appear somewhere in the completed list. One finished flow is enough, and a flow without stages
  // is complete at once.
  for (const auto& flow : w_.registration_flows_) {
    const bool done = std::all_of(flow.begin(), flow.end(), [&](const std::string& s) {
      return std::find(completed.begin(), completed.end(), s) != completed.end();
    });
    if (done) {
      if (progress.contains("token"))
        --w_.registration_tokens_[progress["token"].get<std::string>()];
      if (progress.contains("email"))
        email = progress["email"].get<std::string>();
      // Ends the session, so its completed stages cannot serve for a second registration.
      w_.uia_sessions_.erase(session);
      return std::nullopt;
    }
  }
  Reply reply{.status = 401,
              .body = json{{"flows", flows_json(w_.registration_flows_)},
                           {"params", json::object()},
                           {"session", session},
                           {"completed", completed}}};
  // Error fields appear only when something was refused; a plain request for the next stage
  // carries none, which lets the client tell the two apart.
  if (auth_error) {
    reply.body["errcode"] = auth_error->first;
    reply.body["error"] = auth_error->second;
  }
  return reply;
}

Reply Handlers::password_change() {
  const json& body = call_.body;
  const json auth = body.value("auth", json::object());
  // Signed in, the user confirms with the current password; without a session, through an e-mail.
  if (auto session = call_.access_token ? w_.authenticate(call_) : std::nullopt) {
    session_ = *session;
    if (auto challenge = require_password_auth())
      return *challenge;
    // Counted in bytes and tested after the current password has been confirmed: "abc" is refused,
    // "abcd" is accepted.
    if (str(body, "new_password").size() < 4)
      return error_reply(400, "M_WEAK_PASSWORD", "Password too weak");
    w_.users_[session_.user_id].password = PasswordHash::of(str(body, "new_password"));
    // Other sessions end unless the client says otherwise. The token that made this request is
    // kept, so the user stays signed in where the password was changed.
    if (body.value("logout_devices", true)) {
      const std::string user_id = session_.user_id;
      const std::string keep = *call_.access_token;
      std::erase_if(w_.tokens_, [&](const auto& entry) {
        return entry.second.user_id == user_id && entry.first != keep;
      });
    }
    return Reply{};
  }
  // The first request without a session usually has no auth, so it is answered with the one stage
  // that can stand in for the current password.
  if (str(auth, "type") != "m.login.email.identity") {
    const std::string session = "uia" + std::to_string(++w_.counter_);
    w_.uia_sessions_[session] = json::object();
    return Reply{.status = 401,
                 .body = json{{"flows", flows_json({{"m.login.email.identity"}})},
                              {"params", json::object()},
                              {"session", session}}};
  }
  // Only a mail confirmed for "password_reset" counts here, not one confirmed for registering or
  // adding an address.
  const auto* verification = confirmed_verification(auth.value("threepid_creds", json()), "password_reset");
  if (verification == nullptr)
    return error_reply(401, "M_UNAUTHORIZED", "Email has not been validated");
  // The account is looked up by the confirmed address now, not when the mail was sent. If the
  // address has been removed in between, the loop finds nobody and the request ends in the error
  // after it.
  for (auto& [id, user] : w_.users_) {
    if (std::find(user.emails.begin(), user.emails.end(), verification->email) == user.emails.end())
      continue;
    user.password = PasswordHash::of(str(body, "new_password"));
    // No session made this request, so there is no token to keep and all of the user's tokens go.
    if (body.value("logout_devices", true))
      std::erase_if(w_.tokens_, [&](const auto& entry) { return entry.second.user_id == id; });
    return Reply{};
  }
  return error_reply(400, "M_THREEPID_NOT_FOUND", "Email not found");
}

// Accounts store plain address strings, so the medium and both times in the reply are fixed
// values.
Reply Handlers::threepids() {
  json list = json::array();
  for (const auto& address : w_.users_[session_.user_id].emails)
    list.push_back({{"medium", "email"}, {"address", address}, {"validated_at", 0}, {"added_at", 0}});
  return Reply{.body = json{{"threepids", list}}};
}

// Needs two proofs: the account's password in auth, and a verification confirmed for
// "add_to_account" whose sid and client_secret stand at the top level of the body. Without the
// password stage it answers with a 401 that names it.
Reply Handlers::threepid_add() {
  const json& body = call_.body;
  const json auth = body.value("auth", json::object());
  if (str(auth, "type") != "m.login.password") {
    const std::string session = "uia" + std::to_string(++w_.counter_);
    w_.uia_sessions_[session] = json::object();
    return Reply{
        .status = 401,
        .body = json{
            {"flows", flows_json({{"m.login.password"}})}, {"params", json::object()}, {"session", session}}};
  }
  auto& user = w_.users_[session_.user_id];
  // The identifier must hold the full user id of the session; a bare "alice" does not match
  // "@alice:example.org".
  if (str(auth.value("identifier", json::object()), "user") != session_.user_id ||
      !user.password.matches(str(auth, "password")))
    return error_reply(401, "M_FORBIDDEN", "Invalid password");
  const auto* verification = confirmed_verification(body, "add_to_account");
  if (verification == nullptr)
    return error_reply(400, "M_THREEPID_AUTH_FAILED", "No validated 3pid session found");
  // An address already on the account is not stored twice, and repeating the request still
  // succeeds. threepid_delete relies on this, as it erases a single match.
  if (std::find(user.emails.begin(), user.emails.end(), verification->email) == user.emails.end())
    user.emails.push_back(verification->email);
  return Reply{};
}

Reply Handlers::threepid_delete() {
  auto& emails = w_.users_[session_.user_id].emails;
  auto found = std::find(emails.begin(), emails.end(), str(call_.body, "address"));
  // Also guards the erase below, which must not be given the end iterator.
  if (str(call_.body, "medium") != "email" || found == emails.end())
    return error_reply(400, "M_THREEPID_NOT_FOUND", "No such address");
  emails.erase(found);
  return Reply{.body = json{{"id_server_unbind_result", "no-support"}}};
}

}  // namespace brelk::homeserver
