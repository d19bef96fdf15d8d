#include "core/account/session/sign_in.h"

#include <boost/asio/this_coro.hpp>

#include "base/log/log.h"
#include "core/account/session/saved_session.h"
#include "core/account/sign_in_inputs.h"
#include "core/session/quick_sync.h"

namespace brelk::account {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::account";

matrix::Client::Identifier identifier_for(std::string_view user) {
  json id = login_identifier(user);
  matrix::Client::Identifier out;
  out.kind = id["type"].get<std::string>();
  if (out.kind == "m.id.thirdparty") {
    out.medium = id["medium"].get<std::string>();
    out.address = id["address"].get<std::string>();
  } else {
    out.user = id["user"].get<std::string>();
  }
  return out;
}

// The password login on a new device, with the account folder emptied and its stores opened.
rt::Task<Result<SignedIn>> new_device(const AccountContext& context, const std::string& homeserver_url,
                                      const std::string& user, std::string password, std::string store_pass) {
  auto folder = account_dir(account_folder_key(user, homeserver_url));
  if (!folder) {
    co_return fail(folder.error());
  }
  auto client = session_client(context, homeserver_url);
  auto session =
      co_await client->login_password(identifier_for(user), std::move(password), std::string(kDeviceName));
  if (!session) {
    co_return fail(std::move(session.error()).context("login"));
  }
  LOG_DEBUG("account: password accepted");
  // The server makes a large account's first answer while the stores and the encryption open.
  auto first_sync =
      session::ask_first_quick_sync(co_await boost::asio::this_coro::executor, client, std::nullopt);
  // Only now is the old device given up: its folder is emptied for the new one.
  if (auto reset = reset_account_folder(*folder); !reset) {
    first_sync.reset();
    (void)co_await client->logout();
    co_return fail(reset.error());
  }
  auto stores = open_account_stores(*folder, store_pass);
  if (!stores) {
    first_sync.reset();
    (void)co_await client->logout();
    co_return fail(stores.error());
  }
  LOG_DEBUG("account: stores open");
  co_return SignedIn{client, std::move(*stores), *folder, std::move(store_pass), std::move(first_sync)};
}

}  // namespace

rt::Task<Result<records::SessionStart>> log_in(const AccountContext& context, state::Brelk brelk,
                                               std::string homeserver_url, std::string user,
                                               std::string password, std::string store_pass) {
  auto signed_in =
      co_await new_device(context, homeserver_url, user, std::move(password), std::move(store_pass));
  if (!signed_in) {
    co_return fail(signed_in.error());
  }
  co_return co_await context.start_session(std::move(brelk), std::move(*signed_in));
}

rt::Task<Result<records::SessionStart>> sign_in(const AccountContext& context, state::Brelk brelk,
                                                SignInRequest request) {
  const std::string homeserver_url = normalize_homeserver_url(request.homeserver, context.default_homeserver);
  auto store_pass = random_base64_token();
  if (!store_pass) {
    co_return fail(store_pass.error());
  }
  auto signed_in =
      co_await new_device(context, homeserver_url, request.user, std::move(request.password), *store_pass);
  if (!signed_in) {
    co_return fail(signed_in.error());
  }
  // Kept (or forgotten) as soon as the server has accepted the password: the session's start can take a
  // while on a large account, and quitting meanwhile must not lose "remember me".
  if (request.remember) {
    save_session(*context.keyring, signed_in->client->session(), homeserver_url,
                 account_folder_key(request.user, homeserver_url), *store_pass);
  } else {
    forget_saved_session(*context.keyring);
  }
  LOG_DEBUG("account: session kept");
  co_return co_await context.start_session(std::move(brelk), std::move(*signed_in));
}

}  // namespace brelk::account
