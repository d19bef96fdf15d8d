#include "core/account/session/restore.h"

#include <boost/asio/this_coro.hpp>

#include "core/account/session/saved_session.h"
#include "core/session/quick_sync.h"

namespace brelk::account {
namespace {

using nlohmann::json;

// A failure of the restore: whether it ends the saved session, whether the homeserver refused its token,
// and its error.
struct Failure {
  bool dead;
  Error error;
  bool refused = false;
};

// Asks the homeserver whether the token still works. Only its unknown-token answer ends the session.
rt::Task<std::optional<Failure>> check_session(matrix::Client& client) {
  matrix::ApiRequest request;
  request.path = {"_matrix", "client", "v3", "account", "whoami"};
  auto response = co_await client.send(std::move(request));
  if (!response) {
    Failure unreachable{false, std::move(response.error()).context("session check")};
    co_return unreachable;
  }
  if (response->status >= 200 && response->status < 300) {
    co_return std::nullopt;
  }
  auto answer = matrix::parse_matrix_error(*response);
  const bool refused = answer.errcode == "M_UNKNOWN_TOKEN";
  Failure answered{refused, answer.to_error().context("session check"), refused};
  co_return answered;
}

// Steps from the session record to a client whose token the homeserver accepted.
rt::Task<std::expected<SignedIn, Failure>> open_saved(const AccountContext& context, std::string homeserver,
                                                      std::string session_field, std::filesystem::path folder,
                                                      std::optional<std::string> store_pass) {
  auto session = parse_session_text(session_field);
  if (!session) {
    Failure unreadable{true, std::move(session.error()).context("session")};
    co_return std::unexpected(std::move(unreadable));
  }
  if (std::error_code error; !std::filesystem::is_directory(folder, error)) {
    Failure no_store{true, Error("no local store for this session")};
    co_return std::unexpected(std::move(no_store));
  }
  auto stores = open_account_stores(folder, store_pass.value_or(""));
  if (!stores) {
    Failure unopened{false, stores.error()};
    co_return std::unexpected(std::move(unopened));
  }
  auto client = session_client(context, std::move(homeserver));
  client->restore(std::move(*session));
  // The first quick sync's long-poll runs while the token is checked and the encryption opens; a
  // refused token ends it with the rest.
  std::shared_ptr<matrix::AskedSync> first_sync;
  if (auto since = (*stores)->since_token()) {
    first_sync =
        session::ask_first_quick_sync(co_await boost::asio::this_coro::executor, client, std::move(*since));
  }
  std::optional<Failure> failed = co_await check_session(*client);
  if (failed) {
    co_return std::unexpected(std::move(*failed));
  }
  SignedIn signed_in{client, std::move(*stores), std::move(folder), store_pass.value_or(""),
                     std::move(first_sync)};
  co_return signed_in;
}

}  // namespace

rt::Task<Result<std::optional<records::SessionStart>>> restore_session(const AccountContext& context,
                                                                       state::Brelk brelk) {
  {
    auto state = co_await brelk->lock();
    if (state->client) {
      co_return std::nullopt;
    }
  }
  auto secret = context.keyring->read(kCredentialService, kCredentialAccount);
  if (!secret || !*secret) {
    co_return std::nullopt;
  }
  json record = json::parse(**secret, nullptr, false);
  auto homeserver = text_member(record, "homeserver");
  auto dir = text_member(record, "dir");
  auto session_field = text_member(record, "session");
  if (!homeserver || !dir || !session_field) {
    forget_saved_session(*context.keyring);
    co_return std::nullopt;
  }
  auto folder = account_dir(*dir);
  if (!folder) {
    co_return fail(folder.error());
  }
  const auto store_pass = json_get_store_pass(record);

  auto signed_in = co_await open_saved(context, *homeserver, *session_field, *folder, store_pass);
  if (!signed_in) {
    if (signed_in.error().dead) {
      forget_saved_session(*context.keyring);
      // The page says the session has ended rather than showing a sign-in as if nothing had been saved.
      if (signed_in.error().refused)
        co_return fail(std::move(signed_in.error().error));
      co_return std::nullopt;
    }
    co_return fail(std::move(signed_in.error().error));
  }
  save_session(*context.keyring, signed_in->client->session(), *homeserver, *dir, store_pass);
  auto started = co_await context.start_session(std::move(brelk), std::move(*signed_in));
  if (!started) {
    co_return fail(started.error());
  }
  co_return std::move(*started);
}

}  // namespace brelk::account
