/*
 * Adapts the store and client of an account to the AccountSource interface that snapshot builds
 * read from. The object caches nothing from the store: its methods go through store() on each
 * call, so a sync applied between two calls shows in the second.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/snapshot/account_source.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store/account_stores.h"

namespace brelk::snapshot {

// The snapshot's view of a signed-in account: every room read comes from the local state store (never
// the network); only the avatar thumbnail goes through the client's media service.
class SnapshotAccount final : public snapshot::AccountSource {
 public:
  // Without `recovery_state` the account reports "unknown".
  SnapshotAccount(std::shared_ptr<matrix::Client> client,
                  std::shared_ptr<matrix::store::AccountStores> stores, std::string own_user_id,
                  std::function<std::string()> recovery_state = {});

  std::string own_user_id() const override { return own_user_id_; }
  // Asks the store on each call and keeps no number of its own.
  std::uint64_t room_revision(const std::string& room_id) override { return store().revision(room_id); }
  snapshot::RoomsWritten rooms_written_since(std::uint64_t point) override;
  std::vector<std::string> joined_rooms() override;
  // The store lists the rooms by id.
  std::optional<bool> joined(const std::string& room_id) override;
  std::optional<snapshot::RoomFacts> room(const std::string& room_id) override;
  rooms::StateEvent state_event(const std::string& room_id, const std::string& type,
                                const std::string& state_key) override;
  rooms::StateEvents state_events(const std::string& room_id, const std::string& type) override;
  Result<std::vector<snapshot::MemberFacts>> members(const std::string& room_id,
                                                     const std::vector<std::string>& memberships) override;
  bool marked_direct(const std::string& room_id) override;
  std::vector<snapshot::InviteFacts> invites() override;
  std::string recovery_state() override;
  rt::Task<Result<std::string>> fetch_thumbnail(std::string mxc_uri, int size) override;

 private:
  // The reference stays good as long as `stores_` does, which this object shares.
  matrix::store::StateStore& store() { return stores_->state(); }

  std::shared_ptr<matrix::Client> client_;
  // Shared ownership: the stores stay open at least as long as this account lives.
  std::shared_ptr<matrix::store::AccountStores> stores_;
  std::string own_user_id_;
  // May be empty; recovery_state() tests it before calling.
  std::function<std::string()> recovery_state_;
};

}  // namespace brelk::snapshot
