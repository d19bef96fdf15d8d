/*
 * Runs a session's first sync request as a task of its own and keeps the answer until it is asked
 * for. A oneshot joins the two sides: the task holds the sender and the client, the AskedSync the
 * receiver and the task's handle.
 */
#include "platform/matrix/asked_sync.h"

namespace brelk::matrix {

std::shared_ptr<AskedSync> AskedSync::ask(rt::Executor executor, std::shared_ptr<Client> client,
                                          SyncLoopOptions options, std::optional<std::string> since) {
  auto [sender, receiver] = rt::oneshot<Result<json>>();
  // `since` is copied here because the request below takes it by move.
  auto asked = std::make_shared<AskedSync>(Made{}, std::move(receiver), since);
  // Captures nothing on purpose: parameters live in the coroutine's frame, while captures would
  // die with this local lambda when `ask` returns and the task still runs.
  auto request = [](std::shared_ptr<Client> asking, std::optional<std::string> from,
                    SyncLoopOptions asked_options, rt::OneshotSender<Result<json>> answer) -> Task<void> {
    answer.send(co_await request_sync(*asking, std::move(from), std::move(asked_options)));
  };
  asked->request_ =
      rt::spawn(std::move(executor),
                request(std::move(client), std::move(since), std::move(options), std::move(sender)),
                "first sync request");
  return asked;
}

AskedSync::~AskedSync() {
  request_.abort();
}

Task<Result<json>> AskedSync::answer() {
  auto received = co_await receiver_.receive();
  if (!received) {
    co_return fail(received.error().context("the first sync request"));
  }
  co_return std::move(*received);
}

}  // namespace brelk::matrix
