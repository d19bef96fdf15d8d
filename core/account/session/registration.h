#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records/account.h"
#include "core/account/session/account_context.h"

namespace brelk::account {

using StageLists = std::vector<std::vector<std::string>>;

// The text stages of each element of a challenge's "flows" (non-texts skipped; a malformed element
// gives an empty list).
StageLists flow_stage_lists(const nlohmann::json& flows);

// How registration works on a server, from its answer to an empty registration request.
records::RegistrationInfo registration_info_from(int status, const nlohmann::json& body);

// The invite token in an invite text as typed or pasted (a link's token= or last path segment).
std::string invite_token_from_text(std::string_view text);

// The first flow whose stages the program can all answer (the e-mail stage only with an e-mail
// session); nullopt when there is none.
std::optional<std::vector<std::string>> pick_registration_flow(const StageLists& flows, bool have_email);

// A refused registration as its coded error, by the errcode the server answered with.
Error map_registration_error(const Error& error);

// The sign-up probes; none needs an access token.
rt::Task<Result<records::RegistrationInfo>> registration_info(const HttpFactory& http,
                                                              std::string homeserver_url);
rt::Task<Result<bool>> username_available(const HttpFactory& http, std::string homeserver_url,
                                          std::string user);
// nullopt when the server gives no clear answer.
rt::Task<Result<std::optional<bool>>> invite_valid(const HttpFactory& http, std::string homeserver_url,
                                                   std::string invite);

struct RegistrationRequest {
  std::string homeserver;  // as typed
  std::string user;        // sent as typed
  std::string password;
  std::optional<std::string> invite;
  std::optional<records::EmailSession> email;
};

// Creates the account through the interactive authentication of registration (dummy, terms,
// registration token, confirmed e-mail), saves the session and starts it. The account folder is
// prepared only after the server has created the account.
rt::Task<Result<records::SessionStart>> run_registration(const AccountContext& context, state::Brelk brelk,
                                                         RegistrationRequest request);

}  // namespace brelk::account
