#include "platform/matrix/store/database.h"

#include <sqlite3.h>

#include <charconv>
#include <string>
#include <utility>

#include "base/fs/private_folder.h"

namespace brelk::matrix::store {

namespace {

// Leaves a cached statement ready for its next use, whatever happened to this one.
struct StatementReset {
  void operator()(sqlite3_stmt* statement) const {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};
using StatementUse = std::unique_ptr<sqlite3_stmt, StatementReset>;

constexpr int kPageSize = 16384;
// SQLCipher 3's default, which the stores were first made with.
constexpr int kFirstPageSize = 1024;
// The log length at which SQLite's commits checkpoint by themselves unless told otherwise.
constexpr int kAutomaticCheckpointPages = 1000;
// The page cache of a connection at rest (sixteen pages).
constexpr const char* kRestingCache = "PRAGMA cache_size = -256";

}  // namespace

std::optional<std::int64_t> integer_in(const std::optional<std::string>& column) {
  if (!column)
    return std::nullopt;
  std::int64_t value = 0;
  const char* end = column->data() + column->size();
  const auto [stop, error] = std::from_chars(column->data(), end, value);
  if (error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

Result<std::optional<Database>> Database::unlock(const std::filesystem::path& path, const std::string& name,
                                                 std::string_view passphrase, int page_size) {
  sqlite3* handle = nullptr;
  const int opened = sqlite3_open_v2(
      path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  Database database(handle, name);
  if (opened != SQLITE_OK)
    return fail(database.failure("could not be opened"));
  if (sqlite3_key(handle, passphrase.data(), static_cast<int>(passphrase.size())) != SQLITE_OK) {
    return fail(database.failure("could not be unlocked"));
  }
  const std::string page_setting = "PRAGMA cipher_page_size = " + std::to_string(page_size);
  if (auto set = database.exec(page_setting.c_str()); !set)
    return fail(set.error());
  // The first read checks the key and the page size; nothing has been written before it.
  char* message = nullptr;
  const int checked = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
  sqlite3_free(message);
  if (checked == SQLITE_NOTADB)
    return std::optional<Database>();
  if (checked != SQLITE_OK)
    return fail(database.failure("could not be read"));
  return std::optional<Database>(std::move(database));
}

Result<Database> Database::open(const std::filesystem::path& path, std::string_view passphrase,
                                Durability durability) {
  const std::string name = path.filename().string();
  if (passphrase.empty())
    return fail("the local store " + name + " needs a passphrase");
  // SQLite creates files as the umask allows, readable by others; the store is the user's alone. Its
  // -wal and -shm files take the main file's mode, and those of older runs are narrowed too.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto file = path;
    file += suffix;
    if (*suffix != '\0' && !std::filesystem::exists(file))
      continue;
    if (const auto error = brelk::fs::create_private_file(file))
      return fail("the local store " + name + " could not be made private: " + error.message());
  }
  // New files get large pages: the cipher runs once per page written, so a large sync costs a sixteenth
  // of the cipher calls. Files made with the library's old default keep their page size.
  for (const int page_size : {kPageSize, kFirstPageSize}) {
    auto unlocked = unlock(path, name, passphrase, page_size);
    if (!unlocked)
      return fail(unlocked.error());
    if (!*unlocked)
      continue;
    Database database = std::move(**unlocked);
    sqlite3_busy_timeout(database.handle_, 5000);
    if (auto setup = database.exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"); !setup) {
      return fail(setup.error());
    }
    if (durability == Durability::in_the_log) {
      if (auto setup = database.exec("PRAGMA synchronous = NORMAL"); !setup)
        return fail(setup.error());
    }
    // The key check's first read made the page cache take its whole working size at once.
    database.rest_cache();
    return database;
  }
  return fail("the local store " + name + " could not be unlocked: wrong passphrase or damaged file");
}

Database::Database(Database&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      name_(std::move(other.name_)),
      statements_(std::move(other.statements_)),
      committed_(std::move(other.committed_)) {
  other.statements_.clear();
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    finalize_all();
    if (handle_)
      sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    name_ = std::move(other.name_);
    statements_ = std::move(other.statements_);
    other.statements_.clear();
    committed_ = std::move(other.committed_);
  }
  return *this;
}

Database::~Database() {
  finalize_all();
  if (handle_)
    sqlite3_close_v2(handle_);
}

void Database::finalize_all() {
  for (auto& [sql, statement] : statements_)
    sqlite3_finalize(statement);
  statements_.clear();
}

sqlite3_stmt* Database::prepared(const char* sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end())
    return found->second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_.emplace(sql, statement);
  return statement;
}

Database::WriteBurst Database::write_burst(int cache_kib) {
  const std::string working = "PRAGMA cache_size = -" + std::to_string(cache_kib);
  (void)exec(working.c_str());  // a failure leaves the smaller cache: slower, not wrong
  return WriteBurst(*this);
}

void Database::rest_cache() {
  (void)exec(kRestingCache);
  // The cache takes its whole size in one allocation on the first read after this: it must be small
  // before the pages go.
  sqlite3_db_release_memory(handle_);
}

Result<void> Database::write_ahead() {
  if (sqlite3_db_cacheflush(handle_) != SQLITE_OK)
    return fail(failure("could not write its changes ahead"));
  return {};
}

Error Database::failure(std::string_view what) const {
  std::string detail = handle_ ? sqlite3_errmsg(handle_) : "out of memory";
  return Error("the local store " + name_ + " " + std::string(what) + ": " + detail);
}

Result<void> Database::exec(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(handle_, sql, nullptr, nullptr, &message);
  std::string detail = message ? message : "";
  sqlite3_free(message);
  if (code != SQLITE_OK)
    return fail("the local store " + name_ + " failed: " + detail);
  return {};
}

// The bytes are not copied: every statement is reset, which lets go of them, before its call returns.
Result<void> Database::bind(sqlite3_stmt* statement, std::span<const Value> parameters) {
  int index = 1;
  for (const auto& parameter : parameters) {
    int bound = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(parameter)) {
      bound = sqlite3_bind_null(statement, index);
    } else if (auto* number = std::get_if<std::int64_t>(&parameter)) {
      bound = sqlite3_bind_int64(statement, index, *number);
    } else if (auto* blob = std::get_if<Blob>(&parameter)) {
      bound = sqlite3_bind_blob64(statement, index, blob->bytes.data(), blob->bytes.size(), SQLITE_STATIC);
    } else {
      auto text = std::get<std::string_view>(parameter);
      bound = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (bound != SQLITE_OK)
      return fail(failure("failed"));
    ++index;
  }
  return {};
}

Result<std::vector<Database::Row>> Database::query(const char* sql, std::initializer_list<Value> parameters) {
  sqlite3_stmt* raw = prepared(sql);
  if (!raw)
    return fail(failure("failed"));
  StatementUse statement(raw);
  if (auto bound = bind(raw, {parameters.begin(), parameters.size()}); !bound)
    return fail(bound.error());
  std::vector<Row> rows;
  for (;;) {
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE)
      break;
    if (step != SQLITE_ROW)
      return fail(failure("failed"));
    Row row;
    const int columns = sqlite3_column_count(raw);
    for (int column = 0; column < columns; ++column) {
      if (sqlite3_column_type(raw, column) == SQLITE_NULL) {
        row.emplace_back(std::nullopt);
        continue;
      }
      const auto* data = static_cast<const char*>(sqlite3_column_blob(raw, column));
      const int size = sqlite3_column_bytes(raw, column);
      row.emplace_back(std::string(data ? data : "", static_cast<std::size_t>(size)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::int64_t> Database::query_integer(const char* sql) {
  auto rows = query(sql);
  if (!rows)
    return fail(rows.error());
  const auto value = rows->empty() ? std::nullopt : integer_in((*rows)[0][0]);
  if (!value)
    return fail("the local store " + name_ + " holds no integer where one belongs");
  return *value;
}

Result<void> Database::run(const char* sql, std::initializer_list<Value> parameters) {
  return run(sql, std::span<const Value>(parameters.begin(), parameters.size()));
}

Result<void> Database::run(const char* sql, std::span<const Value> parameters) {
  auto written = write(sql, parameters);
  if (!written)
    return fail(written.error());
  return {};
}

Result<int> Database::write(const char* sql, std::span<const Value> parameters) {
  sqlite3_stmt* raw = prepared(sql);
  if (!raw)
    return fail(failure("failed"));
  StatementUse statement(raw);
  if (auto bound = bind(raw, parameters); !bound)
    return fail(bound.error());
  int step = SQLITE_ROW;
  while (step == SQLITE_ROW)
    step = sqlite3_step(raw);
  if (step != SQLITE_DONE)
    return fail(failure("failed"));
  return sqlite3_changes(handle_);
}

Result<void> Database::upsert(const char* insert, const char* update,
                              std::initializer_list<Value> parameters) {
  const std::span<const Value> values(parameters.begin(), parameters.size());
  auto inserted = write(insert, values);
  if (!inserted)
    return fail(inserted.error());
  if (*inserted > 0)
    return {};
  auto updated = write(update, values);
  if (!updated)
    return fail(updated.error());
  return {};
}

Result<void> Database::add_function(const char* name,
                                    std::function<std::int64_t(std::string_view)> function) {
  using Function = std::function<std::int64_t(std::string_view)>;
  auto owned = std::make_unique<Function>(std::move(function));
  const auto call = [](sqlite3_context* context, int, sqlite3_value** arguments) noexcept {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    const auto& answer = *static_cast<Function*>(sqlite3_user_data(context));
    sqlite3_result_int64(context, answer(std::string_view(text ? text : "", size)));
  };
  // SQLite owns the function from here on, also when the call fails.
  const int added = sqlite3_create_function_v2(
      handle_, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, owned.release(), call, nullptr, nullptr,
      [](void* data) noexcept { const std::unique_ptr<Function> ended(static_cast<Function*>(data)); });
  if (added != SQLITE_OK)
    return fail(failure("could not take a function"));
  return {};
}

Result<Database::CheckpointProgress> Database::checkpoint(CheckpointMode mode) {
  CheckpointProgress progress;
  const int kind = mode == CheckpointMode::passive ? SQLITE_CHECKPOINT_PASSIVE : SQLITE_CHECKPOINT_TRUNCATE;
  if (sqlite3_wal_checkpoint_v2(handle_, nullptr, kind, &progress.log_pages, &progress.copied_pages) !=
      SQLITE_OK) {
    return fail(failure("could not be checkpointed"));
  }
  return progress;
}

void Database::on_commit(std::function<void(int log_pages)> committed) {
  // Both calls take the connection's lock, which a commit holds while it calls the hook: once the hook is
  // off, no commit is still inside the function being replaced.
  sqlite3_wal_hook(handle_, nullptr, nullptr);
  if (!committed) {
    committed_.reset();
    sqlite3_wal_autocheckpoint(handle_, kAutomaticCheckpointPages);
    return;
  }
  committed_ = std::make_unique<std::function<void(int)>>(std::move(committed));
  sqlite3_wal_hook(
      handle_,
      [](void* context, sqlite3*, const char*, int log_pages) noexcept {
        (*static_cast<std::function<void(int)>*>(context))(log_pages);
        return SQLITE_OK;
      },
      committed_.get());
}

Result<Database> Database::open(const std::filesystem::path& path, std::string_view passphrase,
                                const char* schema, Durability durability) {
  auto database = open(path, passphrase, durability);
  if (!database)
    return database;
  if (auto created = database->exec(schema); !created)
    return fail(created.error());
  return database;
}

}  // namespace brelk::matrix::store
