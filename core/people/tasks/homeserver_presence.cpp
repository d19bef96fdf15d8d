/*
 * Answers with the signed-in user's own presence text from one homeserver request, and fails
 * before that request when the client has no user id.
 */
#include "core/people/tasks/homeserver_presence.h"

#include "base/text/json_read.h"

namespace brelk::people {

rt::Task<Result<std::string>> HomeserverPresence::own_presence(std::shared_ptr<matrix::Client> client) {
  const auto me = client->user_id();
  if (!me) {
    co_return fail("not logged in");
  }
  auto record = co_await client->presence(*me);
  if (!record) {
    co_return fail(std::move(record.error()));
  }
  co_return json_read::text_at(*record, "presence");
}

}  // namespace brelk::people
