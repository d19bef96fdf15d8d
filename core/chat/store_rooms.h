#pragma once

#include <memory>

#include "core/chat/env.h"

namespace brelk::chat {

// The rooms of a signed-in client as its local stores know them: membership, the computed name and the
// direct-chat targets of the account's m.direct data.
class StoreRooms final : public RoomDirectory {
 public:
  explicit StoreRooms(std::shared_ptr<matrix::Client> client) : client_(std::move(client)) {}

  bool knows_room(const std::string& room_id) override;
  std::optional<std::string> display_name(const std::string& room_id) override;
  bool is_direct(const std::string& room_id) override;
  bool marked_unread(const std::string& room_id) override;
  std::optional<std::string> membership(const std::string& room_id) override;
  bool has_tag(const std::string& room_id, const std::string& tag) override;
  std::optional<json> state_event(const std::string& room_id, const std::string& type,
                                  const std::string& state_key) override;
  std::vector<std::string> outranking_creators(const std::string& room_id) override;

 private:
  std::shared_ptr<matrix::Client> client_;
};

// The signed-in client's store-backed rooms; none before its stores are attached.
class SessionStoreRooms final : public RoomSource {
 public:
  std::shared_ptr<RoomDirectory> rooms(state::AppState& state) override;
};

}  // namespace brelk::chat
