#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/runtime/thread_name.h"
#include "platform/matrix/store/database.h"

namespace brelk::matrix::store {

// Keeps a store's write-ahead log short without making its commits wait for it. The writer's commits no
// longer copy the log into the file; once a commit leaves the log past `threshold_pages`, a connection and
// thread of the checkpointer's own copy it without blocking anyone. A checkpoint that fails or stops short
// is logged and tried again after the next commit; the log is emptied when the checkpointer ends.
// `writer` must outlive the checkpointer.
class WalCheckpointer {
 public:
  // SQLite's own threshold for the commits' checkpoints.
  static constexpr int kDefaultThresholdPages = 1000;

  // The connection is opened on the checkpointer's thread, with the writer's passphrase, so that the store
  // opens no slower for it.
  WalCheckpointer(Database& writer, std::filesystem::path file, std::string_view passphrase,
                  int threshold_pages = kDefaultThresholdPages);
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Returns once no checkpoint is asked for or running.
  void wait_until_idle();
  // Checkpoints so far that copied the whole log.
  std::uint64_t completed();

 private:
  void committed(int log_pages);
  void run(std::stop_token stop, std::string passphrase);
  std::optional<Database> open_own(std::string& passphrase);

  Database& writer_;
  const std::filesystem::path file_;
  const int threshold_pages_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  bool requested_ = false;
  bool running_ = true;  // until its connection is open
  std::uint64_t completed_ = 0;
  std::optional<Database> own_;  // touched only by the thread, then by the destructor after it ended
  rt::NamedThread thread_;       // last: it ends before the members it uses
};

}  // namespace brelk::matrix::store
