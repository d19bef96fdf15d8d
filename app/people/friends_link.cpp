/*
 * Answers the session's questions about people by passing a status on as presence and by listing
 * direct rooms from the client's synced stores.
 */
#include "app/people/friends_link.h"

#include "core/settings/own_profile.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/store_account.h"
#include "platform/matrix/sync_context.h"

namespace brelk::app {

rt::Task<Result<void>> FriendsLink::set_presence_status(std::shared_ptr<matrix::Client> client,
                                                        std::string status) {
  if (!client) {
    co_return fail("not logged in");
  }
  auto set = co_await settings::set_presence_status(*client, std::move(status));
  if (!set) {
    co_return fail(std::move(set.error()).context("presence"));
  }
  co_return Result<void>();
}

std::vector<rooms::DmRoomEntry> FriendsLink::dm_rooms(matrix::Client& client) {
  auto sync = client.sync_context();
  const auto me = client.user_id();
  // Without a sync context or a user id there is nothing to read, and the answer is an empty list,
  // not an error.
  if (!sync || !me) {
    return {};
  }
  // Only the store is read: no thumbnail is fetched through this view.
  snapshot::SnapshotAccount account(nullptr, sync->shared_stores(), *me);
  return snapshot::dm_room_state(account, account.invites());
}

}  // namespace brelk::app
