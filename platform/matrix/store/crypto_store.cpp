/*
 * Keeps an account's encryption state and named secrets in an encrypted database file. `open`
 * derives a pickle key from the passphrase, opens the file with that same passphrase and creates
 * the tables; `save` and `load` then seal and unseal the machine with the derived key. One mutex
 * covers the database calls of these methods, since the connection reuses one prepared statement
 * per SQL text.
 */
#include "platform/matrix/store/crypto_store.h"

#include <algorithm>
#include <array>

#include "base/text/base64.h"

namespace brelk::matrix::store {
namespace {

// The check on `id` allows one row at most, so each save replaces the state before it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS crypto_state(id INTEGER PRIMARY KEY CHECK (id = 1), pickle TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS secrets(name TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// Apart from the passphrase the inputs are fixed, so each open arrives at the same key. Changing
// the label would leave pickles already saved unreadable.
Result<crypto::Key32> pickle_key_from(std::string_view passphrase) {
  const std::array<std::uint8_t, 32> zero_salt{};
  auto bytes = crypto::hkdf_sha256(base64::as_bytes(passphrase), zero_salt, "brelk crypto state pickle", 32);
  if (!bytes) {
    return fail(bytes.error());
  }
  crypto::Key32 key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace

Result<std::unique_ptr<CryptoStore>> CryptoStore::open(const std::filesystem::path& file,
                                                       std::string_view passphrase) {
  auto key = pickle_key_from(passphrase);
  if (!key) {
    return fail(key.error());
  }
  auto database = Database::open(file, passphrase);
  if (!database) {
    return fail(database.error());
  }
  if (auto schema = database->exec(kSchema); !schema) {
    return fail(schema.error());
  }
  // The constructor is private, which rules out `std::make_unique`.
  return std::unique_ptr<CryptoStore>(new CryptoStore(std::move(*database), *key));
}

Result<void> CryptoStore::save(const crypto::OlmMachine& machine) {
  auto pickled = machine.pickle(pickle_key_);
  if (!pickled) {
    return fail(pickled.error());
  }
  // Pickling is done by now, so the lock is held for the write alone.
  std::lock_guard lock(mutex_);
  return db_.run("INSERT OR REPLACE INTO crypto_state(id, pickle) VALUES(1, ?)",
                 {std::string_view(*pickled)});
}

// A failure means the state could not be read or unpickled; an empty optional means there is none
// yet. Callers must keep the two apart, or they might replace a state that still exists.
Result<std::optional<std::unique_ptr<crypto::OlmMachine>>> CryptoStore::load() {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT pickle FROM crypto_state WHERE id = 1");
  if (!rows) {
    return fail(rows.error());
  }
  if (rows->empty() || !(*rows)[0][0]) {
    return std::optional<std::unique_ptr<crypto::OlmMachine>>();
  }
  auto machine = crypto::OlmMachine::unpickle(pickle_key_, *(*rows)[0][0]);
  if (!machine) {
    return fail(machine.error());
  }
  return std::optional<std::unique_ptr<crypto::OlmMachine>>(std::move(*machine));
}

Result<void> CryptoStore::save_secret(std::string_view name, std::string_view value) {
  std::lock_guard lock(mutex_);
  return db_.run("INSERT OR REPLACE INTO secrets(name, value) VALUES(?, ?)", {name, value});
}

// An unknown name gives an empty optional, not a failure. A stored empty text comes back as an
// empty string.
Result<std::optional<std::string>> CryptoStore::load_secret(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT value FROM secrets WHERE name = ?", {name});
  if (!rows) {
    return fail(rows.error());
  }
  if (rows->empty() || !(*rows)[0][0]) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(*(*rows)[0][0]);
}

}  // namespace brelk::matrix::store
