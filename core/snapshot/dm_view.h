#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records/text_writer.h"
#include "core/notify/room_notify_state.h"

// The entries of the direct-message list, kept typed until the record's text is written.
namespace brelk::snapshot {

struct DmView {
  std::string room_id{};
  std::string user_id{};  // the partner
  std::string last{};     // the newest message's preview
  std::string time{};     // the newest message's "HH:MM"; empty without one
  std::uint64_t ts = 0;   // of the newest message, else of the room's friend state
  std::uint64_t unread = 0;
  std::string friend_state{};  // "friend", "outgoing", "incoming" or "none"
  std::string peer{};          // the partner's membership
  bool mine = false;           // the newest message is the user's own
  bool verified = false;       // this account vouches for the partner's identity
  std::optional<nlohmann::json> call{};
  notify::RoomNotifyState notify{};

  bool operator==(const DmView&) const = default;
};

// One entry of the record's `dms`, keys in byte order.
void write_dm_view(records::TextWriter& out, const DmView& view);

}  // namespace brelk::snapshot
