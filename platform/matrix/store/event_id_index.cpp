/*
 * Maps the hash of an event id to the event's seq in an encrypted database of its own, where the
 * first entry to take a hash keeps it. A caller opens a transaction with begin, passes entries to
 * add and ends with commit, which records in the same transaction how far the index has come.
 * Entries whose hash another seq holds are handed back by add for the caller to settle. The index
 * can be built again from the events, so open replaces a file it cannot open.
 */
#include "platform/matrix/store/event_id_index.h"

#include <sodium.h>
#include <string.h>

#include <system_error>
#include <utility>

#include "platform/matrix/store/event_id_hash.h"

namespace brelk::matrix::store {

namespace {

// A row per id, keyed by its hash: the table's own key, with no index beside it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS ids(id_hash INTEGER PRIMARY KEY, seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";
constexpr std::size_t kKeyBytes = 32;

// SQLCipher takes a key of this form as the cipher's key itself: nothing is stretched, the index opens at
// once. The key is random and kept in the event cache's own encrypted file.
std::string raw_key_passphrase(std::string_view key) {
  // sodium_bin2hex also writes a closing zero byte, which pop_back drops: 32 key bytes give 64
  // digits, and 67 characters with the x and the quotes.
  std::string hex(key.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(key.data()), key.size());
  hex.pop_back();
  std::string passphrase = "x'" + hex + "'";
  sodium_memzero(hex.data(), hex.size());
  return passphrase;
}

// Overwrites its text at the end of the scope, so the failing returns of open are covered too.
struct Wiped {
  std::string text;
  ~Wiped() { sodium_memzero(text.data(), text.size()); }
};

void remove_files(const std::filesystem::path& file) {
  // The log and shared-memory files go as well, since they belong to the database being removed.
  // Errors are dropped: the next attempt to open decides the outcome.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto one = file;
    one += suffix;
    std::error_code ignored;
    std::filesystem::remove(one, ignored);
  }
}

}  // namespace

// For example, cache/events.db gives cache/events-ids.db.
std::filesystem::path event_id_index_file(const std::filesystem::path& events_file) {
  return events_file.parent_path() /
         (events_file.stem().string() + "-ids" + events_file.extension().string());
}

void EventIdIndex::wait_until_idle() {
  checkpointer_.wait_until_idle();
}

Result<std::string> EventIdIndex::new_key() {
  return random_key(kKeyBytes);
}

Result<std::unique_ptr<EventIdIndex>> EventIdIndex::open(const std::filesystem::path& file,
                                                         std::string_view key) {
  if (key.size() != kKeyBytes)
    return fail("the event index key has " + std::to_string(key.size()) + " bytes, not " +
                std::to_string(kKeyBytes));
  const Wiped passphrase{raw_key_passphrase(key)};
  auto database = Database::open(file, passphrase.text, kSchema, Database::Durability::in_the_log);
  // Whatever the failure, the index is discarded and tried once more as an empty one, whose
  // indexed_to is 0. Only a second failure reaches the caller.
  if (!database) {
    remove_files(file);
    database = Database::open(file, passphrase.text, kSchema, Database::Durability::in_the_log);
  }
  if (!database)
    return fail(database.error());
  return std::unique_ptr<EventIdIndex>(new EventIdIndex(std::move(*database), file, passphrase.text));
}

// The parameter is moved from by the time the checkpointer is made, so that one takes the member
// db_, which has to be declared before it.
EventIdIndex::EventIdIndex(Database database, const std::filesystem::path& file, std::string_view key)
    : db_(std::move(database)), checkpointer_(db_, file, key) {
  std::string sql = "INSERT OR IGNORE INTO ids(id_hash, seq) VALUES(?, ?)";
  // The statement for n rows sits at n - 1: insert_sql_[2] takes three rows, so six values.
  for (std::size_t rows = 1; rows <= kRowsPerInsert; ++rows) {
    insert_sql_.push_back(sql);
    sql += ", (?, ?)";
  }
}

Result<std::int64_t> EventIdIndex::indexed_to() {
  auto rows = db_.query("SELECT value FROM meta WHERE key = 'indexed_to'");
  if (!rows)
    return fail(rows.error());
  // A new or cleared index has no such row; 0 stands for nothing indexed yet.
  if (rows->empty())
    return 0;
  const auto value = integer_in((*rows)[0][0]);
  if (!value)
    return fail("the event index holds no integer where one belongs");
  return *value;
}

// Entries and mark go in one transaction, so a crash cannot leave an empty index that claims to
// reach some seq.
Result<void> EventIdIndex::clear() {
  return db_.transaction([&]() -> Result<void> {
    if (auto emptied = db_.exec("DELETE FROM ids"); !emptied)
      return emptied;
    return db_.exec("DELETE FROM meta");
  });
}

Result<void> EventIdIndex::begin() {
  // IMMEDIATE takes the write lock here, so a competing writer shows up now and not at the first
  // insert.
  return db_.exec("BEGIN IMMEDIATE");
}

// Needs the transaction of begin. A failure leaves it open with the earlier parts in it, for the
// caller to roll back.
Result<std::vector<EventIdIndex::LeftOut>> EventIdIndex::add(std::span<const Entry> entries) {
  std::vector<LeftOut> left_out;
  while (!entries.empty()) {
    const auto part = entries.first(std::min(entries.size(), kRowsPerInsert));
    auto left = add_rows(part);
    if (!left)
      return fail(left.error());
    left_out.insert(left_out.end(), left->begin(), left->end());
    entries = entries.subspan(part.size());
  }
  return left_out;
}

// Takes 1 to kRowsPerInsert entries; the count picks the statement.
Result<std::vector<EventIdIndex::LeftOut>> EventIdIndex::add_rows(std::span<const Entry> entries) {
  std::vector<Value> values;
  values.reserve(entries.size() * 2);
  for (const Entry& entry : entries) {
    values.emplace_back(entry.id_hash);
    values.emplace_back(entry.seq);
  }
  auto written = db_.write(insert_sql_[entries.size() - 1].c_str(), values);
  if (!written)
    return fail(written.error());
  std::vector<LeftOut> left_out;
  // OR IGNORE skips rows whose hash is taken without saying which, so a lower count means looking
  // up each entry.
  if (static_cast<std::size_t>(*written) == entries.size())
    return left_out;  // every hash was free: nearly always
  for (const Entry& entry : entries) {
    auto held = holder(entry.id_hash);
    if (!held)
      return fail(held.error());
    // Finding its own seq means the entry is stored. Where seqs 7 and 9 come in that order with
    // one free hash, 7 is stored and {9, 7} is reported.
    if (*held && **held != entry.seq)
      left_out.push_back({entry.seq, **held});
  }
  return left_out;
}

Result<void> EventIdIndex::commit(std::int64_t indexed_to) {
  // Written before COMMIT, so the mark never reaches the file without the entries it speaks for.
  if (auto kept = db_.upsert("INSERT OR IGNORE INTO meta(key, value) VALUES('indexed_to', ?1)",
                             "UPDATE meta SET value = ?1 WHERE key = 'indexed_to'", {indexed_to});
      !kept) {
    rollback();
    return kept;
  }
  // A failed COMMIT can leave the transaction open, and the next BEGIN would then be refused.
  if (auto committed = db_.exec("COMMIT"); !committed) {
    rollback();
    return committed;
  }
  return {};
}

void EventIdIndex::rollback() {
  (void)db_.exec("ROLLBACK");  // fails only where no transaction is open
}

// An empty answer means the hash is free. A seq shows only that the hash is held, not that the id
// is the same: the id's text is not kept here.
Result<std::optional<std::int64_t>> EventIdIndex::holder(std::int64_t id_hash) {
  auto rows = db_.query("SELECT seq FROM ids WHERE id_hash = ?", {id_hash});
  if (!rows)
    return fail(rows.error());
  if (rows->empty())
    return std::optional<std::int64_t>();
  const auto seq = integer_in((*rows)[0][0]);
  if (!seq)
    return fail("the event index holds an id without its place");
  return std::optional<std::int64_t>(*seq);
}

}  // namespace brelk::matrix::store
