#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/executor.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::voice {

// Hands this member's frame key to the other members of the call, through the call's room.
class MediaKeySender {
 public:
  virtual ~MediaKeySender() = default;
  virtual rt::Task<Result<void>> send_media_key(std::string room_id, std::string member_id,
                                                std::vector<std::uint8_t> key, std::int32_t index) = 0;
};

// The content of an `org.zorv.brelk.media_key` event; with a relation to the room's creation event when
// its id is known.
nlohmann::json media_key_content(const std::string& device_id, const std::string& member_id,
                                 const std::vector<std::uint8_t>& key, std::int32_t index,
                                 const std::optional<std::string>& create_event_id);

// Sends the key as an encrypted room event. A key sent in clear would hand every call's media to the
// homeserver, so a room without encryption (or a session without it) is refused and the call goes on
// without this member's key.
class RoomMediaKeySender final : public MediaKeySender {
 public:
  explicit RoomMediaKeySender(std::shared_ptr<matrix::Client> client) : client_(std::move(client)) {}
  rt::Task<Result<void>> send_media_key(std::string room_id, std::string member_id,
                                        std::vector<std::uint8_t> key, std::int32_t index) override;

 private:
  std::shared_ptr<matrix::Client> client_;
};

}  // namespace brelk::voice
