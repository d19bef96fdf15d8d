#pragma once

#include <string>
#include <vector>

#include "core/account/session/account_service.h"

// Password reset by e-mail and the account's e-mail addresses.
namespace brelk::account {

// Sets a new password after an e-mail verification with purpose password_reset; nobody is signed in.
rt::Task<Result<void>> reset_password(const HttpFactory& http, std::string homeserver_url,
                                      records::EmailSession session, std::string password,
                                      bool logout_devices);

// The e-mail addresses bound to the account, in the server's order (an error answer gives none).
rt::Task<Result<std::vector<std::string>>> list_account_emails(const HttpFactory& http,
                                                               std::string homeserver_url,
                                                               std::string access_token);
// Binds a verified address, answering the server's password challenge with the account password.
rt::Task<Result<void>> add_account_email(const HttpFactory& http, std::string homeserver_url,
                                         std::string access_token, std::string user_id,
                                         records::EmailSession session, std::string password);
rt::Task<Result<void>> remove_account_email(const HttpFactory& http, std::string homeserver_url,
                                            std::string access_token, std::string address);

}  // namespace brelk::account
