/*
 * Binds the account commands to coroutines that call the account layer, and builds the
 * dependencies they run on. The dependencies end up in one shared read-only object, and the
 * handlers reach it and the program state through captured handles. Handlers that work before
 * sign-in resolve the homeserver from the typed text, while those acting on an existing account
 * take address and token from the signed-in client. A failure to get that client is normally
 * passed on as the command's own error, before any account request is made.
 */
#include "app/account/account_commands.h"

#include "app/account/runtime_http.h"
#include "app/commands/args/account_args.h"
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

using commands::CallContext;
using commands::EmailAddArgs;
using commands::EmailRemoveArgs;
using commands::EmailRequestArgs;
using commands::EmailsArgs;
using commands::EmailSubmitArgs;
using commands::InviteValidArgs;
using commands::LoginArgs;
using commands::LogoutArgs;
using commands::PasswordResetArgs;
using commands::RecoverArgs;
using commands::RegisterArgs;
using commands::RegistrationInfoArgs;
using commands::RestoreArgs;
using commands::SaveRecoveryKeyArgs;
using commands::SetupRecoveryArgs;
using commands::UsernameAvailableArgs;
using Shared = std::shared_ptr<const AccountCommandDeps>;
template <class T>
using Task = rt::Task<Result<T>>;

// The signed-in client's homeserver and access token (empty when the session holds none).
struct ClientAccess {
  std::string homeserver;
  std::string access_token;
  // Empty when the client reports no user id.
  std::string user_id;
};
// Fails with the error of `logged_in_client` unchanged, so a handler can pass it straight to the
// page. The strings belong to the result, so the caller keeps no hold on the client while its own
// HTTP request runs.
rt::Task<Result<ClientAccess>> client_access(state::Brelk brelk) {
  auto client = co_await state::logged_in_client(std::move(brelk));
  if (!client) {
    co_return fail(client.error());
  }
  // The session may be absent even though a client exists, so it is tested before its token is
  // read.
  auto session = (*client)->session();
  co_return ClientAccess{(*client)->homeserver(), session ? session->access_token : std::string(),
                         (*client)->user_id().value_or("")};
}

// The typed text may be empty: the context's default homeserver then takes its place. Sign-in and
// registration don't come through here, since they receive the typed text as it is, together with
// the whole context.
std::string homeserver_url(const Shared& deps, const std::string& typed) {
  return account::normalize_homeserver_url(typed, deps->context.default_homeserver);
}

}  // namespace

// `early_restore` isn't set here, so its default initializer gives each result a new
// `EarlyRestore`. Whoever wants to begin a restore early must do it on the object that is later
// moved into `bind_account_commands`.
AccountCommandDeps program_account_deps(account::StartSession start_session, account::LeaveVoice leave_voice,
                                        state::RouterLink& router) {
  // `matrix_http` is one sender shared by all its users, while `account_http` is a factory: each
  // call returns a new `RuntimeHttp`, which makes its own client on its first send.
  return AccountCommandDeps{.context = {.keyring = std::shared_ptr(os::make_secret_service_store()),
                                        .matrix_http = std::make_shared<RuntimeHttp>(),
                                        .account_http = [] { return std::make_shared<RuntimeHttp>(); },
                                        .start_session = std::move(start_session),
                                        .leave_voice = std::move(leave_voice),
                                        .sleep = matrix::real_sleep(),
                                        .default_homeserver = account::default_homeserver_url(),
                                        .router = router}};
}

// The bindings are made in the order of the list, and `all_bound` turns their separate results
// into the one returned.
Result<void> bind_account_commands(commands::CommandTable& table, state::Brelk brelk,
                                   AccountCommandDeps deps) {
  // Handlers see the dependencies as const because calls may overlap. Const stops at the pointers,
  // so objects behind them, such as `early_restore`, can still change their own state.
  Shared shared = std::make_shared<const AccountCommandDeps>(std::move(deps));
  // The handlers are coroutine lambdas, so their captures live in the closure and not in the
  // coroutine frame. The bound closure must therefore outlive any call still in progress.
  return commands::all_bound({
      table.bind<LoginArgs>([shared, brelk](CallContext, LoginArgs args) -> Task<records::SessionStart> {
        account::SignInRequest request{std::move(args.homeserver), std::move(args.user),
                                       std::move(args.password), args.remember};
        co_return co_await account::sign_in(shared->context, brelk, std::move(request));
      }),
      table.bind<RestoreArgs>(
          [shared, brelk](CallContext, RestoreArgs) -> Task<std::optional<records::SessionStart>> {
            // The inner lambda is the restore to run when no early one supplies the answer. It
            // reaches `shared` and `brelk` by reference, so it must not be called after this await
            // has ended. An empty optional arrives at the page as JSON null, for example when a
            // user is already signed in.
            co_return co_await shared->early_restore->take(
                [&] { return account::restore_session(shared->context, brelk); });
          }),
      table.bind<LogoutArgs>([shared, brelk](CallContext, LogoutArgs) -> Task<void> {
        co_return co_await account::sign_out(shared->context, brelk);
      }),
      table.bind<RegisterArgs>(
          [shared, brelk](CallContext, RegisterArgs args) -> Task<records::SessionStart> {
            // Filled by position, so the order must follow the fields of `RegistrationRequest`;
            // swapping two texts of the same type would still compile.
            account::RegistrationRequest request{std::move(args.homeserver), std::move(args.user),
                                                 std::move(args.password), std::move(args.invite),
                                                 std::move(args.email)};
            co_return co_await account::run_registration(shared->context, brelk, std::move(request));
          }),
      table.bind<RegistrationInfoArgs>(
          [shared](CallContext, RegistrationInfoArgs args) -> Task<records::RegistrationInfo> {
            // The factory is passed on uncalled, so the account function makes a sender when it
            // needs one.
            co_return co_await account::registration_info(shared->context.account_http,
                                                          homeserver_url(shared, args.homeserver));
          }),
      table.bind<UsernameAvailableArgs>([shared](CallContext, UsernameAvailableArgs args) -> Task<bool> {
        co_return co_await account::username_available(
            shared->context.account_http, homeserver_url(shared, args.homeserver), std::move(args.user));
      }),
      table.bind<InviteValidArgs>([shared](CallContext, InviteValidArgs args) -> Task<std::optional<bool>> {
        // The answer has three values, true, false and null, so it must not be read as a plain
        // bool.
        co_return co_await account::invite_valid(
            shared->context.account_http, homeserver_url(shared, args.homeserver), std::move(args.invite));
      }),
      table.bind<EmailRequestArgs>(
          [shared, brelk](CallContext, EmailRequestArgs args) -> Task<records::EmailSession> {
            // Stays unset for purposes other than `add_to_account`, so those requests go out
            // without an access token and work with nobody signed in.
            std::optional<std::string> token;
            std::string base = homeserver_url(shared, args.homeserver);
            // Adding an address concerns an existing account, so both the token and the server
            // come from the signed-in client, and the typed homeserver is dropped.
            if (args.purpose == records::EmailPurpose::add_to_account) {
              auto access = co_await client_access(brelk);
              if (!access) {
                co_return fail(access.error());
              }
              // A client without a session token would otherwise send an empty token, so it ends
              // with the same text as having no client at all.
              if (access->access_token.empty()) {
                co_return fail("not logged in");
              }
              token = access->access_token;
              base = access->homeserver;
            }
            co_return co_await account::request_email_token(shared->context.account_http, std::move(token),
                                                            base, std::move(args.email),
                                                            std::move(args.previous), args.purpose);
          }),
      table.bind<EmailSubmitArgs>([shared, brelk](CallContext, EmailSubmitArgs args) -> Task<void> {
        std::string base = homeserver_url(shared, args.homeserver);
        if (args.session.purpose == records::EmailPurpose::add_to_account) {
          // A missing client is no error here, unlike in the request above: the base then stays at
          // the typed homeserver and the code is still submitted.
          if (auto access = co_await client_access(brelk)) {
            base = access->homeserver;
          }
        }
        co_return co_await account::submit_email_code(shared->context.account_http, base, args.session,
                                                      std::move(args.code));
      }),
      table.bind<PasswordResetArgs>([shared](CallContext, PasswordResetArgs args) -> Task<void> {
        // Needs no signed-in client, so it also serves someone who can't sign in: the server comes
        // from the typed address and the verification from `args.session`.
        co_return co_await account::reset_password(shared->context.account_http,
                                                   homeserver_url(shared, args.homeserver), args.session,
                                                   std::move(args.password), args.logout_devices);
      }),
      table.bind<EmailsArgs>([shared, brelk](CallContext, EmailsArgs) -> Task<std::vector<std::string>> {
        auto access = co_await client_access(brelk);
        if (!access) {
          co_return fail(access.error());
        }
        co_return co_await account::list_account_emails(shared->context.account_http, access->homeserver,
                                                        access->access_token);
      }),
      table.bind<EmailAddArgs>([shared, brelk](CallContext, EmailAddArgs args) -> Task<void> {
        auto access = co_await client_access(brelk);
        if (!access) {
          co_return fail(access.error());
        }
        // The one e-mail handler that also passes on the user id and a password, besides the
        // token.
        co_return co_await account::add_account_email(shared->context.account_http, access->homeserver,
                                                      access->access_token, access->user_id, args.session,
                                                      std::move(args.password));
      }),
      table.bind<EmailRemoveArgs>([shared, brelk](CallContext, EmailRemoveArgs args) -> Task<void> {
        auto access = co_await client_access(brelk);
        if (!access) {
          co_return fail(access.error());
        }
        co_return co_await account::remove_account_email(shared->context.account_http, access->homeserver,
                                                         access->access_token, std::move(args.email));
      }),
      table.bind<SetupRecoveryArgs>([brelk](CallContext, SetupRecoveryArgs args) -> Task<std::string> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // Made anew on each call from the client just fetched, so the encryption handle and the
        // client passed on belong to the same session.
        auto encryption = matrix::device_encryption(*client);
        co_return co_await account::enable_recovery(*client, std::move(encryption), std::move(args.password));
      }),
      table.bind<RecoverArgs>([brelk](CallContext, RecoverArgs args) -> Task<std::string> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto encryption = matrix::device_encryption(*client);
        co_return co_await account::recover_with_key(*client, std::move(encryption), std::move(args.key));
      }),
      table.bind<SaveRecoveryKeyArgs>([](CallContext, SaveRecoveryKeyArgs args) -> Task<std::string> {
        // Captures nothing and awaits nothing, so it works with nobody signed in, and the file is
        // written on the thread that runs the handler. The answer is the path of the saved file.
        auto path = account::save_recovery_key(args.key, args.user);
        if (!path) {
          co_return fail(path.error());
        }
        co_return path->string();
      }),
  });
}

}  // namespace brelk::app
