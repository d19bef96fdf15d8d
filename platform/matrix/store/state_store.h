#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/matrix/answer_json.h"
#include "platform/matrix/store/database.h"
#include "platform/matrix/store/wal_checkpointer.h"
#include "platform/matrix/strict_answer.h"

namespace brelk::matrix::store {

using json = nlohmann::json;

// A stored event, parsed once and shared read-only by every reader.
using SharedEvent = std::shared_ptr<const json>;

struct RoomRecord {
  std::string room_id;
  std::string membership;  // join, invite, knock, leave
  // {"summary": ..., "unread_notifications": ...} as last synced; never null.
  std::shared_ptr<const json> info;
};

struct MemberRecord {
  std::string user_id;
  std::string membership;
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
};

// What was written since a point of the store's writes.
struct WrittenSince {
  std::uint64_t now = 0;           // the point to ask from next time
  bool everything = false;         // a write that may have changed a read of any room (global account data, a
                                   // rolled-back write) came meanwhile: `rooms` says nothing
  std::vector<std::string> rooms;  // else each room written (joined, invited, left, forgotten), once
};

struct MemberCounts {
  std::size_t joined = 0;
  std::size_t invited = 0;
};

enum class StateForm {
  full,      // state events of rooms the user is or was in
  stripped,  // invite and knock state
};

// Rooms, their state by type and key, members, account data and the sync token.
class StateStore {
 public:
  static Result<std::unique_ptr<StateStore>> open(const std::filesystem::path& file,
                                                  std::string_view passphrase);

  // A state event read is parsed from its kept text and shared by its readers while any holds it; the
  // trees of this many parsed last are held besides, for the reads that follow (a build asks for a room's
  // levels once for each fact that depends on them, and for a server's once for each of its channels).
  static constexpr std::size_t kTreesHeld = 64;

  Result<std::optional<std::string>> since_token();
  // Applies a sync response and keeps its next_batch, in one transaction.
  Result<void> apply_sync(const json& response);
  // The same, committed only once `before_commit` succeeds; rolled back when it fails.
  Result<void> apply_sync(const json& response, const std::function<Result<void>()>& before_commit);
  // Returns once no checkpoint of its files is being made or asked for (the checkpointers' connections
  // are open by then).
  void wait_until_idle();

  Result<std::vector<RoomRecord>> rooms(std::optional<std::string> membership = std::nullopt);
  Result<std::optional<RoomRecord>> room(const std::string& room_id);
  // Null when there is none.
  Result<SharedEvent> state_event(const std::string& room_id, const std::string& type,
                                  const std::string& state_key, StateForm form = StateForm::full);
  Result<std::vector<SharedEvent>> state_events(const std::string& room_id, const std::string& type,
                                                StateForm form = StateForm::full);
  // Members whose membership is one of `memberships` (all when empty).
  Result<std::vector<MemberRecord>> members(const std::string& room_id,
                                            std::vector<std::string> memberships = {});
  // How many members are joined and invited, counted from the member events.
  Result<MemberCounts> member_counts(const std::string& room_id);
  Result<std::optional<json>> account_data(const std::string& type, const std::string& room_id = "");
  // Drops a left room and everything kept for it.
  Result<void> forget_room(const std::string& room_id);
  // Moves on whenever a read of the room may answer differently than before: a write to the room, to
  // the account's global data, or a rolled-back write. Lets a reader keep what it read meanwhile.
  std::uint64_t revision(const std::string& room_id);
  // The rooms whose revision moved on past `point` (0: since the store opened); a reader that asks from
  // the `now` of its last answer learns which of the rooms it read it must read again.
  WrittenSince written_since(std::uint64_t point);

 private:
  StateStore(Database database, const std::filesystem::path& file, std::string_view passphrase)
      : db_(std::move(database)), checkpointer_(db_, file, passphrase) {}
  Result<void> apply_room(const std::string& room_id, const json& room, const std::string& membership);
  Result<void> put_state(const std::string& room_id, const json& event, StateForm form);
  Result<std::vector<SharedEvent>> read_state_events(const std::string& room_id, const std::string& type,
                                                     StateForm form);
  Result<void> put_account_data(const std::string& room_id, const std::string& type, const json& content);
  // Reads every row of the account data into the cache (rows written since stay as written).
  Result<void> load_account_data();
  // A room's members by user id: one arriving costs the same however many there are.
  using MemberList = std::map<std::string, MemberRecord, std::less<>>;
  void remember_member(const std::string& room_id, MemberRecord member);
  Result<const MemberList*> member_records(const std::string& room_id);
  // A kept state event: its text, a fifth of the size of its parsed tree, and that tree while it is read.
  struct KeptEvent {
    std::string text;
    std::weak_ptr<const json> tree;
  };
  // The event kept; null when its text is damaged.
  SharedEvent read_kept(KeptEvent& kept);
  // What the caches below hold of a room's state other than members.
  using StateMap = std::map<std::pair<std::string, std::string>, KeptEvent>;
  Result<std::map<std::string, RoomRecord>*> room_records();
  Result<StateMap*> full_state(const std::string& room_id);
  void drop_caches();
  void room_written(const std::string& room_id);
  void everything_written() { everything_since_ = ++writes_; }

  std::mutex mutex_;
  Database db_;
  WalCheckpointer checkpointer_;
  // The members of rooms read since they were last written, in state-key order: member events are
  // parsed once, not on every read. Kept in step with every write; dropped whole when a write fails.
  std::unordered_map<std::string, MemberList> members_;
  // Every room's record, loaded whole on the first read; and, per room read since, its full state other
  // than members by type and key. Both kept in step with every write like `members_`.
  std::optional<std::map<std::string, RoomRecord>> rooms_;
  std::unordered_map<std::string, StateMap> state_;
  // The trees parsed last, written round; the next parse takes the place of the oldest.
  std::array<SharedEvent, kTreesHeld> recent_trees_;
  std::size_t next_recent_tree_ = 0;
  // Parses kept texts with buffers made once for the largest text so far.
  StrictReader kept_reader_{kMaxAnswerNesting};
  // Account data by room ("" for global) and type as read or written since, none where there is none;
  // kept in step with every write like `members_`.
  std::map<std::pair<std::string, std::string>, std::optional<json>> account_data_;
  // The cache holds every row of the table: what it does not hold, the store does not either.
  bool account_data_whole_ = false;
  std::set<std::pair<std::string, std::string>> damaged_account_data_;
  // Writes so far; the last one to each room, and the last one that may have changed every room.
  std::uint64_t writes_ = 0;
  std::uint64_t everything_since_ = 0;
  std::unordered_map<std::string, std::uint64_t> room_writes_;
  // Each room written under its last write: what was written since a point costs what was, not every room.
  std::map<std::uint64_t, std::string> write_order_;
};

}  // namespace brelk::matrix::store
