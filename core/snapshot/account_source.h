#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/task.h"
#include "core/rooms/local_state.h"

// What the snapshot reads of the signed-in account: the Matrix client's local store, never the network
// (the one exception is the thumbnail fetch, which runs as a task of its own outside every lock).
namespace brelk::snapshot {

struct RoomFacts {
  std::optional<std::string> display_name;  // none when it cannot be worked out
  std::optional<std::string> create_type;   // the m.room.create `type`
  std::uint64_t joined_members = 0;         // from the room summary
  bool favourite = false;                   // tagged m.favourite
  bool low_priority = false;                // tagged m.lowpriority
};

struct MemberFacts {
  std::string user_id;
  std::optional<std::string> display_name{};
  std::optional<std::string> avatar_url{};

  bool operator==(const MemberFacts&) const = default;
};

struct InviteFacts {
  std::string room_id;
  std::optional<std::string> name;
  std::optional<std::string> inviter;
  std::optional<std::string> inviter_name;
  bool is_space = false;
  bool is_direct = false;
};

// The rooms whose revision moved on since a point of the source's writes.
struct RoomsWritten {
  std::uint64_t now = 0;   // the point to ask from next time
  bool everything = true;  // any room may have been: `rooms` says nothing
  std::vector<std::string> rooms;
};

// Room state is read as every state reader reads it (`rooms::LocalState`).
class AccountSource : public rooms::LocalState {
 public:
  virtual std::string own_user_id() const = 0;
  // Moves on whenever a read of the room may answer differently: what was read of the room while it
  // stays can be kept.
  virtual std::uint64_t room_revision(const std::string& room_id) = 0;
  // Since `point`, the `now` of an earlier answer (0: ever). A source that cannot tell answers that any
  // room may have been written.
  virtual RoomsWritten rooms_written_since(std::uint64_t point) {
    (void)point;
    return {};
  }
  // The rooms written since the build before this one began, for a piece kept by that build: it stands for
  // every room not among them. `series` names the builds that count one after the other; none when the
  // source cannot tell (it keeps nothing across builds).
  struct BuildStamp {
    const void* series = nullptr;
    std::uint64_t account = 0;
    std::uint64_t build = 0;
  };
  struct BuildWrites {
    BuildStamp stamp;
    const std::unordered_set<std::string>* rooms = nullptr;
    // Whether `last` is the build right before this one, of the same series and account.
    bool follows(const BuildStamp& last) const {
      return last.series == stamp.series && last.account == stamp.account && last.build + 1 == stamp.build;
    }
  };
  virtual std::optional<BuildWrites> build_writes() { return std::nullopt; }
  // Rooms whose membership is join, in the store's order.
  virtual std::vector<std::string> joined_rooms() = 0;
  // Whether the room's membership is join, asked of that room alone; none when the source cannot tell. A
  // source that tells keeps each joined room in its place in `joined_rooms` whatever other rooms are
  // written, so a list whose written rooms all keep their membership stands.
  virtual std::optional<bool> joined(const std::string& room_id) {
    (void)room_id;
    return std::nullopt;
  }
  // The same list, shared: a source that keeps it hands every caller the one copy.
  virtual std::shared_ptr<const std::vector<std::string>> shared_joined_rooms() {
    return std::make_shared<const std::vector<std::string>>(joined_rooms());
  }
  // What `assemble` makes of the joined rooms (the list, and the value `per_room` gives of each in its
  // place), under the tag `reading`, for `within` (a text that says what else the values depend on).
  // `per_room` reads that one room alone, as a kept reading does, and sets `failed` for a value to be read
  // again by the next build. A source that keeps readings keeps what was assembled while the list stands and
  // every room's value stays the one kept (compared by address, see `worked_out`); this one assembles anew.
  using Values = std::vector<std::shared_ptr<const void>>;
  using PerRoom = std::function<std::shared_ptr<const void>(const std::string& room_id, bool& failed)>;
  using Assemble = std::function<std::shared_ptr<const void>(const std::vector<std::string>&, const Values&)>;
  virtual std::shared_ptr<const void> assembled(Reading /*reading*/, const std::string& within,
                                                const PerRoom& per_room, const Assemble& assemble) {
    (void)within;
    const auto joined = shared_joined_rooms();
    Values values;
    values.reserve(joined->size());
    bool failed = false;
    for (const std::string& room_id : *joined) {
      values.push_back(per_room(room_id, failed));
    }
    return assemble(*joined, values);
  }
  // None for a room the store does not know.
  virtual std::optional<RoomFacts> room(const std::string& room_id) = 0;
  // Members with one of the memberships, in the store's order.
  virtual Result<std::vector<MemberFacts>> members(const std::string& room_id,
                                                   const std::vector<std::string>& memberships) = 0;
  // Listed for the own user in m.direct.
  virtual bool marked_direct(const std::string& room_id) = 0;
  // Rooms and spaces the user is invited to.
  virtual std::vector<InviteFacts> invites() = 0;
  // "enabled", "disabled", "incomplete" or "unknown".
  virtual std::string recovery_state() = 0;
  // A square thumbnail's bytes, through the media service.
  virtual rt::Task<Result<std::string>> fetch_thumbnail(std::string mxc_uri, int size) = 0;
};

}  // namespace brelk::snapshot
