#include "platform/matrix/store/wal_checkpointer.h"

#include <string.h>

#include <utility>

#include "base/log/log.h"

namespace brelk::matrix::store {

namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::store";

}  // namespace

WalCheckpointer::WalCheckpointer(Database& writer, std::filesystem::path file, std::string_view passphrase,
                                 int threshold_pages)
    : writer_(writer), file_(std::move(file)), threshold_pages_(threshold_pages) {
  writer_.on_commit([this](int log_pages) { committed(log_pages); });
  thread_ = rt::NamedThread(
      "brelk-store-checkpoint",
      [this](std::stop_token stop, std::string key) { run(std::move(stop), std::move(key)); },
      std::string(passphrase));
}

WalCheckpointer::~WalCheckpointer() {
  thread_.request_stop();
  thread_.join();
  // Commits from here on checkpoint by themselves, whatever happens below.
  writer_.on_commit({});
  if (!own_)
    return;
  if (auto emptied = own_->checkpoint(Database::CheckpointMode::truncate); !emptied) {
    LOG_WARN("store: the log of {} was not emptied at close: {}", writer_.name(),
             emptied.error().chain_text());
  }
}

void WalCheckpointer::committed(int log_pages) {
  if (log_pages < threshold_pages_)
    return;
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

std::optional<Database> WalCheckpointer::open_own(std::string& passphrase) {
  auto opened = Database::open(file_, passphrase);
  // The key is not kept past the unlocking.
  explicit_bzero(passphrase.data(), passphrase.size());
  if (!opened) {
    LOG_WARN("store: {} keeps checkpointing in its commits: {}", writer_.name(), opened.error().chain_text());
    writer_.on_commit({});
    return std::nullopt;
  }
  return std::move(*opened);
}

void WalCheckpointer::run(std::stop_token stop, std::string passphrase) {
  own_ = open_own(passphrase);
  std::unique_lock lock(mutex_);
  running_ = false;
  idle_.notify_all();
  if (!own_)
    return;
  while (wake_.wait(lock, stop, [this] { return requested_; })) {
    requested_ = false;
    running_ = true;
    lock.unlock();
    auto progress = own_->checkpoint(Database::CheckpointMode::passive);
    if (!progress) {
      LOG_WARN("store: a checkpoint of {} failed and is tried again after the next commit: {}",
               writer_.name(), progress.error().chain_text());
    }
    lock.lock();
    running_ = false;
    if (progress && progress->complete())
      ++completed_;
    idle_.notify_all();
  }
}

void WalCheckpointer::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !requested_ && !running_; });
}

std::uint64_t WalCheckpointer::completed() {
  std::lock_guard lock(mutex_);
  return completed_;
}

}  // namespace brelk::matrix::store
