/*
 * Applies sync answers to a local SQL database and serves rooms, state, members and account data
 * from caches in memory. A sync runs as a single transaction: each write goes to its table first
 * and then to the cache of the same data, if that cache has been filled. Reads fill the caches on
 * first use and answer from them afterwards. The methods that touch the tables or caches from
 * outside take `mutex_`, while the private helpers expect it to be held already, since the mutex
 * is not recursive. A failed transaction empties the caches, and a running count of writes tells
 * readers which rooms to read again.
 */
#include "platform/matrix/store/state_store.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/heap/separate_arena.h"
#include "base/records/text_writer.h"
#include "base/text/json_read.h"

namespace brelk::matrix::store {

namespace {

// `stripped` is part of the state key, so an invite's copy of an event and the full one can stand
// side by side for the same room, type and state key. Global account data has no room and is kept
// under an empty `room_id`.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rooms(room_id TEXT PRIMARY KEY, membership TEXT NOT NULL, info TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS state(
  room_id TEXT NOT NULL, type TEXT NOT NULL, state_key TEXT NOT NULL, stripped INTEGER NOT NULL,
  event TEXT NOT NULL, PRIMARY KEY(room_id, type, state_key, stripped));
CREATE TABLE IF NOT EXISTS account_data(
  room_id TEXT NOT NULL, type TEXT NOT NULL, content TEXT NOT NULL, PRIMARY KEY(room_id, type));
)sql";

using json_read::object_at;

const json& events_in(const json& object, const char* key) {
  return json_read::array_at(object, key, "events");
}

// The SQL texts in `apply_room` and `full_state` spell these values out as 1 and 0, so a change
// here must be made there too.
std::int64_t form_flag(StateForm form) {
  return form == StateForm::stripped ? 1 : 0;
}

// None when the text is damaged.
std::optional<json> parse_lenient(const std::string& text) {
  // With the last argument false, bad text gives a discarded value instead of an exception.
  auto value = json::parse(text, nullptr, false);
  if (value.is_discarded())
    return std::nullopt;
  return value;
}

// Tells a column without a value from text that is not JSON; both are failures for the caller,
// with different messages.
Result<json> parse_stored(const std::optional<std::string>& text) {
  if (!text)
    return fail("the local store holds an empty record");
  auto value = parse_lenient(*text);
  if (!value)
    return fail("the local store holds a damaged record");
  return std::move(*value);
}

// A kept event's text, read at the SIMD parser's speed; one it refuses (nested deeper than an answer may be,
// say) by the JSON library's own parser. None when the text is damaged.
std::optional<json> parse_kept(StrictReader& reader, const std::string& text) {
  if (auto strict = reader.read(text))
    return strict;
  return parse_lenient(text);
}

// The user is taken from the state key, which names the member the event is about; the sender may
// be somebody else, as with an invite.
MemberRecord member_record(const json& event) {
  return {json_read::text_at(event, "state_key"), json_read::text_at(event, "content", "membership"),
          json_read::string_at(event, "content", "displayname"),
          json_read::string_at(event, "content", "avatar_url")};
}

// The view points into the JSON value and lasts no longer than it does. The type is checked first
// because `get_ref` throws on a value that is not a string.
std::string_view text_or_empty(const json& value) {
  return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

// A joined room's state events, the state's and then the timeline's, in the order of the state table's
// key, those of one type and key in the order they came (the last one stays). Written in that order, a
// room with many members costs the same per member however many there are; in the order they came, each
// would land on a page of the key's index the page cache no longer holds.
std::vector<const json*> state_in_key_order(const json& room) {
  // Nothing is copied here: the views and the pointer lead into the room's JSON, which must stay
  // alive and unchanged until the returned list has been used.
  struct Keyed {
    std::string_view type;
    std::string_view state_key;
    const json* event;
  };
  std::vector<Keyed> keyed;
  for (const char* part : {"state", "timeline"}) {
    for (const auto& event : events_in(room, part)) {
      keyed.push_back({text_or_empty(json_read::at(event, "type")),
                       text_or_empty(json_read::at(event, "state_key")), &event});
    }
  }
  // Room and form are the same for all events of one call, so type and state key alone give the
  // table's key order. The sort must be stable: if "state" names the room A and "timeline" then
  // names it B, both have the same key, and only A before B leaves B as the stored name.
  std::ranges::stable_sort(keyed, {}, [](const Keyed& one) { return std::pair(one.type, one.state_key); });
  std::vector<const json*> events;
  events.reserve(keyed.size());
  for (const Keyed& one : keyed) {
    events.push_back(one.event);
  }
  return events;
}

// Decides which cache an event belongs to: members are held as parsed records in `members_`, other
// full state as text in `state_`. The queries in `full_state` and `member_records` name the same
// type and must agree with this.
bool is_member_event(const std::string& type) {
  return type == "m.room.member";
}

}  // namespace

Result<std::unique_ptr<StateStore>> StateStore::open(const std::filesystem::path& file,
                                                     std::string_view passphrase) {
  // A commit that a power cut takes back only takes the sync token back with it: the answers after the
  // older token are fetched and applied again, and the event cache, written through to the disk before
  // each state commit, keeps each of their events once. So the state's commits do not wait for the disk.
  auto database = Database::open(file, passphrase, kSchema, Database::Durability::in_the_log);
  if (!database)
    return fail(database.error());
  // The constructor is private, so `std::make_unique` could not call it.
  return std::unique_ptr<StateStore>(new StateStore(std::move(*database), file, passphrase));
}

// Has three outcomes: a failure when the query fails, an empty optional when no sync has been
// stored yet, and otherwise the token. `key` is the primary key, so there is at most one row.
Result<std::optional<std::string>> StateStore::since_token() {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT value FROM meta WHERE key = 'since'");
  if (!rows)
    return fail(rows.error());
  if (rows->empty())
    return std::optional<std::string>();
  return (*rows)[0][0];
}

// Writes one state event to the table and, for full state, brings the caches in step. `apply_room`
// calls it inside the transaction, so a failure returned from here undoes the rows written before
// it.
Result<void> StateStore::put_state(const std::string& room_id, const json& event, StateForm form) {
  const auto type = json_read::string_at(event, "type");
  const auto key = json_read::string_at(event, "state_key");
  // Only a missing key is turned away. An empty string is a valid state key, used by events such
  // as the room's name.
  if (!type || !key) {
    return {};  // not a state event: nothing to keep
  }
  std::string text = records::dump(event);
  // The parameters are numbered because both statements draw on one list but use it in a different
  // order.
  auto saved = db_.upsert(
      "INSERT OR IGNORE INTO state(room_id, type, state_key, stripped, event) VALUES(?1, ?2, ?3, ?4, ?5)",
      "UPDATE state SET event = ?5 WHERE room_id = ?1 AND type = ?2 AND state_key = ?3 AND stripped = ?4",
      {room_id, *type, *key, form_flag(form), text});
  // Stripped events have no cache and are read from the table each time. A room that is absent
  // from `state_` is left absent: a map holding just this event would pass for the room's whole
  // state in `full_state`.
  if (saved && form == StateForm::full) {
    if (is_member_event(*type)) {
      remember_member(room_id, member_record(event));
    } else if (auto cached = state_.find(room_id); cached != state_.end()) {
      // The empty tree makes the next read parse the new text. Readers that still hold the old
      // tree keep the old event unchanged.
      cached->second.insert_or_assign({*type, *key}, KeptEvent{.text = std::move(text), .tree = {}});
    }
  }
  return saved;
}

Result<void> StateStore::put_account_data(const std::string& room_id, const std::string& type,
                                          const json& content) {
  const std::string text = records::dump(content);
  auto saved = db_.upsert("INSERT OR IGNORE INTO account_data(room_id, type, content) VALUES(?1, ?2, ?3)",
                          "UPDATE account_data SET content = ?3 WHERE room_id = ?1 AND type = ?2",
                          {room_id, type, text});
  // Unlike room state, an entry is cached even when the table has not been loaded, because
  // `account_data_whole_` records separately whether a miss can be trusted. The new content also
  // replaces a damaged row, so the key loses its damaged mark.
  if (saved) {
    account_data_[{room_id, type}] = content;
    damaged_account_data_.erase({room_id, type});
  }
  return saved;
}

void StateStore::remember_member(const std::string& room_id, MemberRecord member) {
  auto cached = members_.find(room_id);
  if (cached == members_.end()) {
    return;  // read from the store when first asked for
  }
  // Copied first, because the record it comes from is moved in the same call.
  std::string user_id = member.user_id;
  cached->second.insert_or_assign(std::move(user_id), std::move(member));
}

// Writes one room's part of a sync answer: its record, then its state, then its account data. The
// first failure ends it and is passed up, so that `apply_sync` rolls the whole answer back.
Result<void> StateStore::apply_room(const std::string& room_id, const json& room,
                                    const std::string& membership) {
  // Stamped before the rows are written, which no reader can notice: `mutex_` is held until the
  // transaction has ended.
  room_written(room_id);
  json info = json::object();
  auto existing = db_.query("SELECT info FROM rooms WHERE room_id = ?", {room_id});
  if (!existing)
    return fail(existing.error());
  const bool new_room = existing->empty();
  if (!new_room) {
    auto stored = parse_stored((*existing)[0][0]);
    // A damaged record does not stop the sync: `info` stays an empty object and is filled from
    // this answer.
    if (stored)
      info = *stored;
  }
  // Summary fields are sent only when they change: merge, never replace.
  for (const char* part : {"summary", "unread_notifications"}) {
    const json& update = object_at(room, part);
    // With a stored summary of 3 joined members and a list of heroes, an update that holds only a
    // count of 4 changes the count and leaves the heroes. A part is created by its first key, so
    // one that has never been sent stays absent.
    for (const auto& [key, value] : update.items())
      info[part][key] = value;
  }
  const std::string info_text = records::dump(info);
  if (auto saved = db_.upsert("INSERT OR IGNORE INTO rooms(room_id, membership, info) VALUES(?1, ?2, ?3)",
                              "UPDATE rooms SET membership = ?2, info = ?3 WHERE room_id = ?1",
                              {room_id, membership, info_text});
      !saved) {
    return saved;
  }
  // If the records are not loaded, nothing is added: a map with this room alone would be taken for
  // the complete list by `room_records`.
  if (rooms_) {
    (*rooms_)[room_id] = RoomRecord{room_id, membership, std::make_shared<const json>(std::move(info))};
  }

  // An invite or knock brings only stripped events and ends here, leaving any full state from an
  // earlier stay in place.
  if (membership == "invite" || membership == "knock") {
    const char* part = membership == "invite" ? "invite_state" : "knock_state";
    for (const auto& event : events_in(room, part)) {
      if (auto put = put_state(room_id, event, StateForm::stripped); !put)
        return put;
    }
    return {};
  }
  // Joined or left: the full state replaces what an invite showed.
  if (auto cleared = db_.run("DELETE FROM state WHERE room_id = ? AND stripped = 1", {room_id}); !cleared) {
    return cleared;
  }
  // An empty map counts as a finished read, which is true only while the table has no full state
  // for the room. A room first seen through an invite already has its row when it is joined, so it
  // is not new then, and its caches are filled by the first read instead.
  if (new_room) {
    // A room the store did not know has no full state but what follows: kept as it is written, it is
    // not read back (and parsed again) room by room by the first reads after a sign-in.
    state_.try_emplace(room_id);
    members_.try_emplace(room_id);
  }
  for (const json* event : state_in_key_order(room)) {
    if (auto put = put_state(room_id, *event, StateForm::full); !put)
      return put;
  }
  for (const auto& event : events_in(room, "account_data")) {
    const auto type = json_read::string_at(event, "type");
    if (!type)
      continue;
    if (auto put = put_account_data(room_id, *type, event.value("content", json::object())); !put) {
      return put;
    }
  }
  return {};
}

// Takes no lock on `mutex_`, so reads and syncs can go on while this waits.
void StateStore::wait_until_idle() {
  checkpointer_.wait_until_idle();
}

Result<void> StateStore::apply_sync(const json& response) {
  return apply_sync(response, []() -> Result<void> { return {}; });
}

// Everything in the answer, the token included, is committed together or not at all. After a
// failure the old token still stands, and the next sync asks from there again.
Result<void> StateStore::apply_sync(const json& response,
                                    const std::function<Result<void>()>& before_commit) {
  // Checked before anything is touched, so an answer without a token leaves tables, caches and
  // revisions as they were.
  const auto next = json_read::string_at(response, "next_batch");
  if (!next) {
    return fail("the sync answer has no next_batch");
  }
  std::lock_guard lock(mutex_);
  // Named so that it lives until the function returns and spans the whole transaction; an unnamed
  // result would be destroyed at once.
  const auto burst = db_.write_burst();
  auto written = db_.transaction([&]() -> Result<void> {
    // Each word is both the section of the answer to read and the membership stored with its
    // rooms.
    for (const char* membership : {"join", "invite", "knock", "leave"}) {
      for (const auto& [room_id, room] : object_at(response, "rooms", membership).items()) {
        if (auto applied = apply_room(room_id, room, membership); !applied)
          return applied;
      }
    }
    for (const auto& event : events_in(response, "account_data")) {
      const auto type = json_read::string_at(event, "type");
      if (!type)
        continue;
      everything_written();  // m.direct and the like name rooms
      if (auto put = put_account_data("", *type, event.value("content", json::object())); !put) {
        return put;
      }
    }
    if (auto kept = db_.upsert("INSERT OR IGNORE INTO meta(key, value) VALUES('since', ?1)",
                               "UPDATE meta SET value = ?1 WHERE key = 'since'", {*next});
        !kept) {
      return kept;
    }
    // What it waits for is mostly the disk: the commit after it has only the last page to write.
    if (auto ahead = db_.write_ahead(); !ahead)
      return ahead;
    // Runs last, inside the open transaction and with `mutex_` held, so the callback must not call
    // a method of this store that locks: it would wait for itself.
    return before_commit();
  });
  if (!written) {
    drop_caches();  // the transaction was rolled back under what was remembered
  }
  return written;
}

// Takes the later of the room's own last write and the last write that concerned all rooms. A room
// written at 5 with global data written at 8 gives 8; a room not written since opening gives the
// global number alone.
std::uint64_t StateStore::revision(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  const auto room = room_writes_.find(room_id);
  return std::max(room == room_writes_.end() ? 0 : room->second, everything_since_);
}

WrittenSince StateStore::written_since(std::uint64_t point) {
  std::lock_guard lock(mutex_);
  WrittenSince written{.now = writes_, .everything = everything_since_ > point, .rooms = {}};
  if (!written.everything) {
    // `upper_bound` leaves out `point` itself, so asking again from the last `now` does not repeat
    // a room. With B written at 5, A at 9 and a point of 5, only A is returned.
    for (auto it = write_order_.upper_bound(point); it != write_order_.end(); ++it) {
      written.rooms.push_back(it->second);
    }
  }
  return written;
}

// Gives the room the next write number and keeps a single entry for it in `write_order_`. A room
// written at 3 and again at 9 loses entry 3 and gains entry 9, which is why `written_since` lists
// it once. Numbers start at 1, so 0 can stand for no write yet.
void StateStore::room_written(const std::string& room_id) {
  auto [last, first_write] = room_writes_.try_emplace(room_id, 0);
  if (!first_write) {
    write_order_.erase(last->second);
  }
  last->second = ++writes_;
  write_order_.emplace(last->second, room_id);
}

// Forgets everything read or remembered, and moves every room's revision on so that readers ask
// again. `recent_trees_` can stay: the cache entries that led to those trees are gone, so no later
// read finds them.
void StateStore::drop_caches() {
  everything_written();
  members_.clear();
  rooms_.reset();
  state_.clear();
  account_data_.clear();
  damaged_account_data_.clear();
  // Must fall together with the map: left true, it would make each entry just dropped look as if
  // it did not exist.
  account_data_whole_ = false;
}

// Loads all rooms on first use. The map is built aside and moved in at the end, so a failed query
// or a damaged record leaves `rooms_` unset and the next call tries again. The pointer returned
// may be used only while `mutex_` is held.
Result<std::map<std::string, RoomRecord>*> StateStore::room_records() {
  if (!rooms_) {
    auto rows = db_.query("SELECT room_id, membership, info FROM rooms");
    if (!rows)
      return fail(rows.error());
    std::map<std::string, RoomRecord> records;
    for (auto& row : *rows) {
      auto info = parse_stored(row[2]);
      if (!info)
        return fail(info.error());
      std::string id = row[0].value_or("");
      records.emplace(id,
                      RoomRecord{id, row[1].value_or(""), std::make_shared<const json>(std::move(*info))});
    }
    rooms_ = std::move(records);
  }
  return &*rooms_;
}

SharedEvent StateStore::read_kept(KeptEvent& kept) {
  // Succeeds while a reader or `recent_trees_` still holds the tree, and then nothing is parsed.
  if (auto tree = kept.tree.lock())
    return tree;
  // A tree lasts only while a build reads it: made apart, the trees a build frees as it ends leave no holes
  // between what the build keeps.
  heap::SeparateArenaScope apart;
  auto event = parse_kept(kept_reader_, kept.text);
  if (!event)
    return nullptr;
  auto tree = std::make_shared<const json>(std::move(*event));
  kept.tree = tree;
  // The slots are reused in turn: after slot 63 comes (63 + 1) % 64 = 0, whose tree is let go
  // unless a reader holds it. A read that finds its tree alive does not move it, so the order is
  // that of parsing, not of use.
  recent_trees_[next_recent_tree_] = tree;
  next_recent_tree_ = (next_recent_tree_ + 1) % recent_trees_.size();
  return tree;
}

// Returns a room's full state without its members, read from the table the first time. The texts
// are stored unparsed, so a damaged one shows only when `read_kept` reaches it. A room without
// rows gets an empty map, which spares later reads the query. The pointer holds until the entry is
// erased; other rooms being added do not move it.
Result<StateStore::StateMap*> StateStore::full_state(const std::string& room_id) {
  auto cached = state_.find(room_id);
  if (cached == state_.end()) {
    auto rows =
        db_.query("SELECT type, state_key, event FROM state WHERE room_id = ? AND stripped = 0 AND type != ?",
                  {room_id, std::string_view("m.room.member")});
    if (!rows)
      return fail(rows.error());
    StateMap events;
    for (auto& row : *rows) {
      events.emplace(std::pair{row[0].value_or(""), row[1].value_or("")},
                     KeptEvent{.text = std::move(row[2]).value_or(""), .tree = {}});
    }
    cached = state_.emplace(room_id, std::move(events)).first;
  }
  return &cached->second;
}

// The records are copied out and so outlast the lock, but they share `info`. That is sound because
// a later sync puts a new `info` in the record and does not alter the old one.
Result<std::vector<RoomRecord>> StateStore::rooms(std::optional<std::string> membership) {
  std::lock_guard lock(mutex_);
  auto records = room_records();
  if (!records)
    return fail(records.error());
  std::vector<RoomRecord> result;
  for (const auto& [id, record] : **records) {
    if (!membership || record.membership == *membership)
      result.push_back(record);
  }
  return result;
}

Result<std::optional<RoomRecord>> StateStore::room(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  auto records = room_records();
  if (!records)
    return fail(records.error());
  auto found = (*records)->find(room_id);
  if (found == (*records)->end())
    return std::optional<RoomRecord>();
  return std::optional<RoomRecord>(found->second);
}

// Full state other than members comes from the cache; member and stripped events are read from the
// table and parsed on each call. A missing event is a success holding null, while a damaged one is
// a failure.
Result<SharedEvent> StateStore::state_event(const std::string& room_id, const std::string& type,
                                            const std::string& state_key, StateForm form) {
  std::lock_guard lock(mutex_);
  if (form == StateForm::full && !is_member_event(type)) {
    auto events = full_state(room_id);
    if (!events)
      return fail(events.error());
    auto found = (*events)->find({type, state_key});
    if (found == (*events)->end())
      return SharedEvent();
    auto event = read_kept(found->second);
    if (!event)
      return fail("the local store holds a damaged record");
    return event;
  }
  auto rows =
      db_.query("SELECT event FROM state WHERE room_id = ? AND type = ? AND state_key = ? AND stripped = ?",
                {room_id, type, state_key, form_flag(form)});
  if (!rows)
    return fail(rows.error());
  if (rows->empty())
    return SharedEvent();
  auto event = parse_stored((*rows)[0][0]);
  if (!event)
    return fail(event.error());
  return SharedEvent(std::make_shared<const json>(std::move(*event)));
}

Result<std::vector<SharedEvent>> StateStore::state_events(const std::string& room_id, const std::string& type,
                                                          StateForm form) {
  std::lock_guard lock(mutex_);
  if (form == StateForm::full && !is_member_event(type)) {
    auto events = full_state(room_id);
    if (!events)
      return fail(events.error());
    std::vector<SharedEvent> result;
    // The empty state key sorts before all others, so the search lands on the first event of the
    // type, and the loop ends at the first key of another type. With keys (a, x), (b, ""), (b, y)
    // and (c, ""), asking for b visits the second and third.
    for (auto it = (*events)->lower_bound({type, ""}); it != (*events)->end() && it->first.first == type;
         ++it) {
      if (auto event = read_kept(it->second))  // one damaged record must not hide the others of its type
        result.push_back(std::move(event));
    }
    return result;
  }
  return read_state_events(room_id, type, form);
}

// Reads from the table without locking, for callers that hold `mutex_`. The order by state key
// matches the order in which the cached path walks its map, and `member_records` builds on it.
Result<std::vector<SharedEvent>> StateStore::read_state_events(const std::string& room_id,
                                                               const std::string& type, StateForm form) {
  auto rows =
      db_.query("SELECT event FROM state WHERE room_id = ? AND type = ? AND stripped = ? ORDER BY state_key",
                {room_id, type, form_flag(form)});
  if (!rows)
    return fail(rows.error());
  // One damaged record must not hide the others of its type.
  std::vector<SharedEvent> events;
  events.reserve(rows->size());
  for (auto& row : *rows) {
    if (auto event = parse_stored(row[0]))
      events.push_back(std::make_shared<const json>(std::move(*event)));
  }
  return events;
}

// Builds the member list from the member events on first use and keeps the four fields of each,
// not the JSON. A member whose event is damaged is missing from the list.
Result<const StateStore::MemberList*> StateStore::member_records(const std::string& room_id) {
  auto cached = members_.find(room_id);
  if (cached == members_.end()) {
    auto events = read_state_events(room_id, "m.room.member", StateForm::full);
    if (!events)
      return fail(events.error());
    MemberList list;
    for (const auto& event : *events) {
      MemberRecord member = member_record(*event);
      std::string user_id = member.user_id;
      // The rows come sorted by state key, so each member belongs at the end and the hint saves
      // the search. A wrong hint would cost time but not misplace the entry.
      list.insert_or_assign(list.end(), std::move(user_id), std::move(member));
    }
    cached = members_.emplace(room_id, std::move(list)).first;
  }
  return &cached->second;
}

Result<std::vector<MemberRecord>> StateStore::members(const std::string& room_id,
                                                      std::vector<std::string> memberships) {
  std::lock_guard lock(mutex_);
  auto records = member_records(room_id);
  if (!records)
    return fail(records.error());
  std::vector<MemberRecord> result;
  for (const auto& [user_id, record] : **records) {
    if (memberships.empty() || std::ranges::find(memberships, record.membership) != memberships.end())
      result.push_back(record);
  }
  return result;
}

Result<MemberCounts> StateStore::member_counts(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  auto records = member_records(room_id);
  if (!records)
    return fail(records.error());
  MemberCounts counts;
  for (const auto& [user_id, record] : **records) {
    // Other memberships, such as leave or ban, count towards neither number: two joined, one
    // invited and one left give 2 and 1.
    counts.joined += record.membership == "join" ? 1 : 0;
    counts.invited += record.membership == "invite" ? 1 : 0;
  }
  return counts;
}

Result<void> StateStore::load_account_data() {
  auto rows = db_.query("SELECT room_id, type, content FROM account_data");
  if (!rows)
    return fail(rows.error());
  for (auto& row : *rows) {
    auto key = std::pair{row[0].value_or(""), row[1].value_or("")};
    if (account_data_.contains(key))
      continue;  // written since, and so newer than the row read
    if (auto stored = parse_stored(row[2]))
      account_data_.emplace(std::move(key), std::move(*stored));
    else
      damaged_account_data_.insert(std::move(key));  // fails its own reads, not the others'
  }
  // Set only after all rows have been taken in, so a failed query leaves the next miss to try the
  // load again.
  account_data_whole_ = true;
  return {};
}

// Looks in the cache, then loads the whole table once if that has not been done, and looks again.
// Note that the key is room first and type second, the reverse of the parameters.
Result<std::optional<json>> StateStore::account_data(const std::string& type, const std::string& room_id) {
  std::lock_guard lock(mutex_);
  auto key = std::pair{room_id, type};
  if (auto cached = account_data_.find(key); cached != account_data_.end())
    return cached->second;
  // Most rooms have none of most types: one read of the whole table answers every such miss at once.
  if (!account_data_whole_) {
    if (auto loaded = load_account_data(); !loaded)
      return fail(loaded.error());
    if (auto cached = account_data_.find(key); cached != account_data_.end())
      return cached->second;
  }
  // By now the whole table has been read, so a key that is not cached is either damaged, which is
  // a failure, or absent, which is a success with an empty optional.
  if (damaged_account_data_.contains(key))
    return fail("the local store holds a damaged record");
  return std::optional<json>();
}

// Deletes the room's rows in one transaction and clears its cache entries only after that
// succeeds. Its write number stays, so `written_since` still reports the room to readers that had
// read it.
Result<void> StateStore::forget_room(const std::string& room_id) {
  std::lock_guard lock(mutex_);
  room_written(room_id);
  auto forgotten = db_.transaction([&]() -> Result<void> {
    for (const char* sql :
         {"DELETE FROM state WHERE room_id = ?", "DELETE FROM account_data WHERE room_id = ?",
          "DELETE FROM rooms WHERE room_id = ?"}) {
      if (auto done = db_.run(sql, {room_id}); !done)
        return done;
    }
    return {};
  });
  if (!forgotten) {
    drop_caches();
    return forgotten;
  }
  // These entries must go along with the rows: if the room is joined again, `apply_room` treats it
  // as new and its `try_emplace` would keep an old map still lying here.
  members_.erase(room_id);
  state_.erase(room_id);
  if (rooms_) {
    rooms_->erase(room_id);
  }
  // Keys sort by room first, so the room's entries lie together from this point on.
  // `account_data_whole_` can stay as it is, since the rows are gone from the table as well.
  auto kept = account_data_.lower_bound({room_id, ""});
  while (kept != account_data_.end() && kept->first.first == room_id)
    kept = account_data_.erase(kept);
  std::erase_if(damaged_account_data_, [&](const auto& key) { return key.first == room_id; });
  return forgotten;
}

}  // namespace brelk::matrix::store
