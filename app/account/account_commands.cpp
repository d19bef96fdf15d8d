#include "app/account/account_commands.h"

#include "app/account/runtime_http.h"
#include "app/commands/app_state_of.h"
#include "base/records/record.h"
#include "core/account/recovery_key_file.h"
#include "core/account/session/account_emails.h"
#include "core/account/session/key_recovery.h"
#include "core/account/session/registration.h"
#include "core/account/session/restore.h"
#include "core/account/session/sign_in.h"
#include "core/account/session/sign_out.h"
#include "core/account/sign_in_inputs.h"
#include "platform/matrix/encryption.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using commands::CallContext;
using nlohmann::json;
using records::EmailSession;
using Handler = commands::TaskHandler;
using Shared = std::shared_ptr<const AccountCommandDeps>;

template <class T>
Result<Answer> answer(Result<T> result) {
  if (!result) {
    return fail(std::move(result.error()));
  }
  if constexpr (std::is_void_v<T>) {
    return Answer::null();
  } else {
    return Answer::json(json(std::move(*result)));
  }
}

// The argument error rejects the call before its body runs.
std::unexpected<Error> bad_args(std::string text) {
  return fail(Error(std::move(text)));
}

std::expected<EmailSession, std::string> email_session(const Args& args, std::string_view key) {
  const json* value = args.find(key);
  if (value == nullptr) {
    return std::unexpected(
        commands::argument_error(args.command(), key, "missing required key " + std::string(key)));
  }
  auto session = records::read_value<EmailSession>(*value);
  if (!session) {
    return std::unexpected(commands::argument_error(args.command(), key, session.error().message()));
  }
  return *session;
}

std::expected<std::optional<EmailSession>, std::string> optional_email_session(const Args& args,
                                                                               std::string_view key) {
  if (args.find(key) == nullptr) {
    return std::optional<EmailSession>();
  }
  auto session = email_session(args, key);
  if (!session) {
    return std::unexpected(session.error());
  }
  return std::optional(*session);
}

// The signed-in client's homeserver and access token (empty when the session holds none).
struct ClientAccess {
  std::string homeserver;
  std::string access_token;
  std::string user_id;
};
rt::Task<Result<ClientAccess>> client_access(state::Brelk brelk) {
  auto client = co_await state::logged_in_client(std::move(brelk));
  if (!client) {
    co_return fail(client.error());
  }
  auto session = (*client)->session();
  co_return ClientAccess{(*client)->homeserver(), session ? session->access_token : std::string(),
                         (*client)->user_id().value_or("")};
}

std::string homeserver_url(const Shared& deps, const std::string& typed) {
  return account::normalize_homeserver_url(typed, deps->context.default_homeserver);
}

}  // namespace

AccountCommandDeps program_account_deps(account::StartSession start_session) {
  AccountCommandDeps deps;
  deps.context.start_session = std::move(start_session);
  deps.context.keyring = os::make_secret_service_store();
  deps.context.matrix_http = std::make_shared<RuntimeHttp>();
  deps.context.account_http = [] { return std::make_shared<RuntimeHttp>(); };
  deps.context.default_homeserver = account::default_homeserver_url();
  return deps;
}

Result<void> bind_account_commands(commands::CommandTable& table, AccountCommandDeps deps) {
  Shared shared = std::make_shared<const AccountCommandDeps>(std::move(deps));
  std::vector<std::pair<std::string_view, Handler>> handlers;

  handlers.emplace_back("brelk_login", [shared](CallContext context, Args args) -> rt::Task<Result<Answer>> {
    auto homeserver = args.read<std::string>("homeserver");
    auto user = args.read<std::string>("user");
    auto password = args.read<std::string>("password");
    auto remember = args.read<bool>("remember");
    if (!homeserver || !user || !password || !remember) {
      co_return bad_args(!homeserver ? homeserver.error()
                         : !user     ? user.error()
                         : !password ? password.error()
                                     : remember.error());
    }
    account::SignInRequest request{*homeserver, *user, *password, *remember};
    co_return answer(co_await account::sign_in(shared->context, brelk_of(context), std::move(request)));
  });
  handlers.emplace_back("brelk_restore", [shared](CallContext context, Args) -> rt::Task<Result<Answer>> {
    co_return answer(co_await account::restore_session(shared->context, brelk_of(context)));
  });
  handlers.emplace_back("brelk_logout", [shared](CallContext context, Args) -> rt::Task<Result<Answer>> {
    co_return answer(co_await account::sign_out(shared->context, brelk_of(context)));
  });
  handlers.emplace_back(
      "brelk_register", [shared](CallContext context, Args args) -> rt::Task<Result<Answer>> {
        auto homeserver = args.read<std::string>("homeserver");
        auto user = args.read<std::string>("user");
        auto password = args.read<std::string>("password");
        auto invite = args.read_optional<std::string>("invite");
        auto email = optional_email_session(args, "email");
        if (!homeserver || !user || !password || !invite || !email) {
          co_return bad_args(!homeserver ? homeserver.error()
                             : !user     ? user.error()
                             : !password ? password.error()
                             : !invite   ? invite.error()
                                         : email.error());
        }
        account::RegistrationRequest request{*homeserver, *user, *password, *invite, *email};
        co_return answer(
            co_await account::run_registration(shared->context, brelk_of(context), std::move(request)));
      });
  handlers.emplace_back("brelk_registration_info",
                        [shared](CallContext, Args args) -> rt::Task<Result<Answer>> {
                          auto homeserver = args.read<std::string>("homeserver");
                          if (!homeserver) {
                            co_return bad_args(homeserver.error());
                          }
                          auto info = co_await account::registration_info(
                              shared->context.account_http, homeserver_url(shared, *homeserver));
                          if (!info) {
                            co_return fail(info.error());
                          }
                          co_return Answer::json(records::to_value(*info));
                        });
  handlers.emplace_back("brelk_username_available",
                        [shared](CallContext, Args args) -> rt::Task<Result<Answer>> {
                          auto homeserver = args.read<std::string>("homeserver");
                          auto user = args.read<std::string>("user");
                          if (!homeserver || !user) {
                            co_return bad_args(!homeserver ? homeserver.error() : user.error());
                          }
                          co_return answer(co_await account::username_available(
                              shared->context.account_http, homeserver_url(shared, *homeserver), *user));
                        });
  handlers.emplace_back("brelk_invite_valid", [shared](CallContext, Args args) -> rt::Task<Result<Answer>> {
    auto homeserver = args.read<std::string>("homeserver");
    auto invite = args.read<std::string>("invite");
    if (!homeserver || !invite) {
      co_return bad_args(!homeserver ? homeserver.error() : invite.error());
    }
    auto valid = co_await account::invite_valid(shared->context.account_http,
                                                homeserver_url(shared, *homeserver), *invite);
    if (!valid) {
      co_return fail(valid.error());
    }
    co_return Answer::json(*valid ? json(**valid) : json());
  });
  handlers.emplace_back(
      "brelk_email_request", [shared](CallContext context, Args args) -> rt::Task<Result<Answer>> {
        auto homeserver = args.read<std::string>("homeserver");
        auto purpose_text = args.read<std::string>("purpose");
        auto email = args.read<std::string>("email");
        auto previous = optional_email_session(args, "previous");
        if (!homeserver || !purpose_text || !email || !previous) {
          co_return bad_args(!homeserver     ? homeserver.error()
                             : !purpose_text ? purpose_text.error()
                             : !email        ? email.error()
                                             : previous.error());
        }
        auto purpose = records::read_value<records::EmailPurpose>(json(*purpose_text));
        if (!purpose) {
          co_return bad_args(commands::argument_error(args.command(), "purpose", purpose.error().message()));
        }
        std::optional<std::string> token;
        std::string base = homeserver_url(shared, *homeserver);
        if (*purpose == records::EmailPurpose::add_to_account) {
          auto access = co_await client_access(brelk_of(context));
          if (!access) {
            co_return fail(access.error());
          }
          if (access->access_token.empty()) {
            co_return fail("not logged in");
          }
          token = access->access_token;
          base = access->homeserver;
        }
        auto session = co_await account::request_email_token(shared->context.account_http, std::move(token),
                                                             base, *email, *previous, *purpose);
        if (!session) {
          co_return fail(session.error());
        }
        co_return Answer::json(records::to_value(*session));
      });
  handlers.emplace_back(
      "brelk_email_submit", [shared](CallContext context, Args args) -> rt::Task<Result<Answer>> {
        auto homeserver = args.read<std::string>("homeserver");
        auto session = email_session(args, "session");
        auto code = args.read<std::string>("code");
        if (!homeserver || !session || !code) {
          co_return bad_args(!homeserver ? homeserver.error() : !session ? session.error() : code.error());
        }
        std::string base = homeserver_url(shared, *homeserver);
        if (session->purpose == records::EmailPurpose::add_to_account) {
          if (auto access = co_await client_access(brelk_of(context))) {
            base = access->homeserver;
          }
        }
        co_return answer(
            co_await account::submit_email_code(shared->context.account_http, base, *session, *code));
      });
  handlers.emplace_back("brelk_password_reset", [shared](CallContext, Args args) -> rt::Task<Result<Answer>> {
    auto homeserver = args.read<std::string>("homeserver");
    auto session = email_session(args, "session");
    auto password = args.read<std::string>("password");
    auto logout_devices = args.read<bool>("logoutDevices");
    if (!homeserver || !session || !password || !logout_devices) {
      co_return bad_args(!homeserver ? homeserver.error()
                         : !session  ? session.error()
                         : !password ? password.error()
                                     : logout_devices.error());
    }
    co_return answer(co_await account::reset_password(shared->context.account_http,
                                                      homeserver_url(shared, *homeserver), *session,
                                                      *password, *logout_devices));
  });
  handlers.emplace_back("brelk_emails", [shared](CallContext context, Args) -> rt::Task<Result<Answer>> {
    auto access = co_await client_access(brelk_of(context));
    if (!access) {
      co_return fail(access.error());
    }
    co_return answer(co_await account::list_account_emails(shared->context.account_http, access->homeserver,
                                                           access->access_token));
  });
  handlers.emplace_back(
      "brelk_email_add", [shared](CallContext context, Args args) -> rt::Task<Result<Answer>> {
        auto session = email_session(args, "session");
        auto password = args.read<std::string>("password");
        if (!session || !password) {
          co_return bad_args(!session ? session.error() : password.error());
        }
        auto access = co_await client_access(brelk_of(context));
        if (!access) {
          co_return fail(access.error());
        }
        co_return answer(co_await account::add_account_email(shared->context.account_http, access->homeserver,
                                                             access->access_token, access->user_id, *session,
                                                             *password));
      });
  handlers.emplace_back(
      "brelk_email_remove", [shared](CallContext context, Args args) -> rt::Task<Result<Answer>> {
        auto email = args.read<std::string>("email");
        if (!email) {
          co_return bad_args(email.error());
        }
        auto access = co_await client_access(brelk_of(context));
        if (!access) {
          co_return fail(access.error());
        }
        co_return answer(co_await account::remove_account_email(
            shared->context.account_http, access->homeserver, access->access_token, *email));
      });
  handlers.emplace_back(
      "brelk_setup_recovery", [](CallContext context, Args args) -> rt::Task<Result<Answer>> {
        auto password = args.read<std::string>("password");
        if (!password) {
          co_return bad_args(password.error());
        }
        auto client = co_await state::logged_in_client(brelk_of(context));
        if (!client) {
          co_return fail(client.error());
        }
        auto encryption = matrix::device_encryption(*client);
        co_return answer(co_await account::enable_recovery(*client, std::move(encryption), *password));
      });
  handlers.emplace_back("brelk_recover", [](CallContext context, Args args) -> rt::Task<Result<Answer>> {
    auto key = args.read<std::string>("key");
    if (!key) {
      co_return bad_args(key.error());
    }
    auto client = co_await state::logged_in_client(brelk_of(context));
    if (!client) {
      co_return fail(client.error());
    }
    auto encryption = matrix::device_encryption(*client);
    co_return answer(co_await account::recover_with_key(*client, std::move(encryption), *key));
  });
  handlers.emplace_back("brelk_save_recovery_key", [](CallContext, Args args) -> rt::Task<Result<Answer>> {
    auto key = args.read<std::string>("key");
    auto user = args.read<std::string>("user");
    if (!key || !user) {
      co_return bad_args(!key ? key.error() : user.error());
    }
    auto path = account::save_recovery_key(*key, *user);
    if (!path) {
      co_return fail(path.error());
    }
    co_return Answer::json(path->string());
  });

  for (auto& [name, handler] : handlers) {
    if (auto bound = table.bind_task(name, std::move(handler)); !bound) {
      return bound;
    }
  }
  return {};
}

}  // namespace brelk::app
