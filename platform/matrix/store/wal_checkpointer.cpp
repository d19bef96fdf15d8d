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
  // Heard before the thread starts, so that a connection it cannot open gives the checkpoints back to the
  // commits for good; the writer commits on no other thread while its checkpointer is made.
  writer_.on_commit([this](int log_pages) { committed(log_pages); });
  requests_.emplace(
      "brelk-store-checkpoint", [this, key = std::string(passphrase)]() mutable { return open_own(key); },
      [this] { return checkpoint(); });
}

WalCheckpointer::~WalCheckpointer() {
  requests_->stop();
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
  if (log_pages >= threshold_pages_)
    requests_->request();
}

bool WalCheckpointer::open_own(std::string& passphrase) {
  auto opened = Database::open(file_, passphrase);
  // The key is not kept past the unlocking.
  explicit_bzero(passphrase.data(), passphrase.size());
  if (!opened) {
    LOG_WARN("store: {} keeps checkpointing in its commits: {}", writer_.name(), opened.error().chain_text());
    writer_.on_commit({});
    return false;
  }
  own_ = std::move(*opened);
  return true;
}

bool WalCheckpointer::checkpoint() {
  auto progress = own_->checkpoint(Database::CheckpointMode::passive);
  if (!progress) {
    LOG_WARN("store: a checkpoint of {} failed and is tried again after the next commit: {}", writer_.name(),
             progress.error().chain_text());
  }
  return progress && progress->complete();
}

void WalCheckpointer::wait_until_idle() {
  requests_->wait_until_idle();
}

std::uint64_t WalCheckpointer::completed() {
  return requests_->done();
}

}  // namespace brelk::matrix::store
